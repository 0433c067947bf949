<Quorbel>
form size(300, 200), caption("Every control"), colour(40, 34, 30)
groupbox bounds(0, 0, 300, 200), text("Delay"), outlinecolour(200, 200, 200, 255), fontcolour(255, 255, 0)
rslider bounds(50, 10, 60, 60), channel("time"), text("Time"), range(0.02, 1.5, 0.375, 1, 0.001), value(0.375), trackercolour(240, 170, 60), textcolour(1, 2, 3), outlinecolour(4, 5, 6)
button bounds(10, 80, 60, 20), channel("go"), text("Go"), colour:0(3, 3, 3, 3), colour:1(4, 4, 4, 4), fontcolour(250, 250, 250)
checkbox bounds(120, 10, 60, 20), channel("on"), text("On"), colour:1(120, 190, 230), value(1)
combobox bounds(10, 110, 80, 20), channel("shape"), text("sine", "saw", "square"), value(2), colour(20, 20, 20), fontcolour(0, 255, 0)
cslider bounds(100, 110, 80, 20), channel("mode"), text("a", "b", "c", "d")
label bounds(0, 10, 120, 22), text("ECHO"), fontcolour(240, 230, 220), colour(0, 0, 0, 0)
image bounds(0, 150, 40, 40), file("logo.svg"), corners(5), colour(255, 255, 255), outlinecolour(1, 1, 1)
light bounds(200, 10, 20, 20), channel("led"), colour(80, 230, 120)
cvinput bounds(10, 170, 30, 30), channel("in"), text("IN")
cvoutput bounds(250, 170, 30, 30), channel("out")
screw bounds(0, 0, 15, 15)
</Quorbel>
<CsoundSynthesizer>
<CsInstruments>
sr = 44100
ksmps = 16
nchnls = 1
0dbfs = 1
instr 1
endin
</CsInstruments>
</CsoundSynthesizer>
