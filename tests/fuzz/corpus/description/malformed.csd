<Quorbel>
rslider bounds((1, 2), 3, 4)
rslider channel("a"(b)
rslider bounds(1, 2, 3, 4))), range((0, 5
rslider channel(open, bounds(1, 2, 3, 4)
rslider ) ( channel)(x), bounds()
rslider bounds(), range(), channel(), value(), corners(), colour(), text(), caption(), file(), size(3)
rslider bounds(1e999, -1e999, nan, 1e40), range(1e999, -1e40, nan, inf, -inf), value(-1e40), corners(99999999999)
form size(wide, tall)
form size(100), colour(1, 2, 3, 4)
image size(x)
label text("
combobox text(" a	, 	b "), value("")
;rslider bounds(1, 2, 3, 4)
 rslider bounds(1, 2, 3, 4)
Rslider hslider2 rsliderX bounds(1,2,3,4)
label text("cafÃ©", "ÿ")
rslider value(0x10), range(-0, +1, .5, 1e-3, 1E+2)
</Quorbel>
