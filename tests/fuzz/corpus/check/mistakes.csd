<Quorbel>
form size(100, 380)
rslidr bounds(10, 10, 60, 60), channel("a")
hslider bounds(10, 10, 60, 60), channel("a")
  rslider bounds(10, 10, 60, 60), channel("a")
rslider bounds(10, 10, 60, 60), chanel("a"), trackercolor(1, 2, 3)
rslider bounds(10, 10, 60, 60),text("G"), channel("a"), channel("b")
rslider bounds(10,,6O, 60, 5), channel("a"), value(0,5), range(1, 0, 2)
label bounds(10, 10, 60, 20), text("a (b) c"), fontcolour(red)
label bounds(10, 10, 60, 20), text(Gain)
button bounds(100, 350, 60, 30)
cvinput bounds(-4, 300, 24, 24), channel("in"
image bounds(0, 0, 10, 10), file("gone.svg")
</CsOptions>
