<Quorbel
>form size(120, 380), caption("CR LF")
rslider bounds(30, 40, 60, 60), channel("a")
</Quorbel>
