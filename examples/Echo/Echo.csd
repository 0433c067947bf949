<Quorbel>
form size(120, 380), caption("Echo"), colour(40, 34, 30), bypass("in", "out")
label bounds(0, 10, 120, 22), text("ECHO"), fontcolour(240, 230, 220)
rslider bounds(30, 40, 60, 60), channel("time"), text("Time"), range(0.02, 1.5, 0.375, 1, 0.001), value(0.375), trackercolour(240, 170, 60)
rslider bounds(30, 108, 60, 60), channel("feedback"), text("Feedback"), range(0, 0.95, 0.5, 1, 0.01), value(0.5), trackercolour(240, 110, 60)
rslider bounds(30, 176, 60, 60), channel("tone"), text("Tone"), range(0, 1, 0.6, 1, 0.01), value(0.6), trackercolour(120, 190, 230)
rslider bounds(30, 244, 60, 60), channel("mix"), text("Mix"), range(0, 1, 0.4, 1, 0.01), value(0.4), trackercolour(200, 200, 200)
checkbox bounds(10, 314, 64, 18), channel("freeze"), text("Freeze"), colour:1(120, 190, 230)
light bounds(86, 314, 18, 18), channel("level"), colour(80, 230, 120)
cvinput bounds(14, 350, 24, 24), channel("in")
cvoutput bounds(82, 350, 24, 24), channel("out")
label bounds(4, 336, 44, 12), text("IN"), fontcolour(200, 190, 180)
label bounds(72, 336, 44, 12), text("OUT"), fontcolour(200, 190, 180)
screw bounds(0, 0, 15, 15)
screw bounds(105, 0, 15, 15)
</Quorbel>
<CsoundSynthesizer>
<CsOptions>
</CsOptions>
<CsInstruments>
sr = 44100
ksmps = 16
nchnls = 1
0dbfs = 1

chn_k "time", 1
chn_k "feedback", 1
chn_k "tone", 1
chn_k "mix", 1
chn_k "freeze", 1
chn_k "level", 2
chn_a "in", 1
chn_a "out", 2

instr Echo
  ktime chnget "time"
  kfb chnget "feedback"
  ktone chnget "tone"
  kmix chnget "mix"
  kfreeze chnget "freeze"
  ain chnget "in"

  ; Glide the delay time so that turning the knob bends the repeats like tape
  ; instead of clicking.
  itime chnget "time"
  ktime portk limit(ktime, 0.02, 1.5), 0.15, limit(itime, 0.02, 1.5)
  atime interp ktime

  ; Frozen, the loop keeps what it holds and takes no new input.
  kfrozen = kfreeze > 0.5 ? 1 : 0
  kloop = kfrozen == 1 ? 1 : limit(kfb, 0, 0.95)
  kinGain = 1 - kfrozen
  ktoneHz = 300 * 50 ^ ktone

  abuf delayr 2
  atap deltapi atime
  adamp tone atap, kfrozen == 1 ? sr * 0.45 : ktoneHz
  delayw ain * kinGain + adamp * kloop

  aout = ain * (1 - kmix) + atap * kmix
  chnset aout, "out"

  ; The light follows the input level, full at 5 V.
  krms rms ain
  chnset limit(krms * 1.4142 / 5, 0, 1), "level"
endin

</CsInstruments>
<CsScore>
i "Echo" 0 z
</CsScore>
</CsoundSynthesizer>
