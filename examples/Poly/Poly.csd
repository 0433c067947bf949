<Quorbel>
form size(180, 380), caption("Poly"), colour(30, 40, 44)
label bounds(0, 10, 180, 22), text("POLY"), fontcolour(230, 240, 240)
groupbox bounds(6, 34, 168, 136), text("Envelope"), fontcolour(170, 200, 200), outlinecolour(80, 110, 115)
rslider bounds(25, 56, 55, 55), channel("attack"), text("Attack"), range(0.001, 2, 0.01, 1, 0.001), value(0.01), trackercolour(90, 200, 180)
rslider bounds(100, 56, 55, 55), channel("decay"), text("Decay"), range(0.01, 3, 0.3, 1, 0.01), value(0.3), trackercolour(90, 200, 180)
rslider bounds(25, 112, 55, 55), channel("sustain"), text("Sustain"), range(0, 1, 0.6, 1, 0.01), value(0.6), trackercolour(90, 200, 180)
rslider bounds(100, 112, 55, 55), channel("release"), text("Release"), range(0.01, 4, 0.8, 1, 0.01), value(0.8), trackercolour(90, 200, 180)
groupbox bounds(6, 176, 168, 128), text("Tone"), fontcolour(170, 200, 200), outlinecolour(80, 110, 115)
rslider bounds(25, 198, 55, 55), channel("cutoff"), text("Cutoff"), range(0, 1, 0.6, 1, 0.01), value(0.6), trackercolour(60, 180, 230)
rslider bounds(100, 198, 55, 55), channel("resonance"), text("Res"), range(0, 0.95, 0.2, 1, 0.01), value(0.2), trackercolour(60, 180, 230)
combobox bounds(20, 264, 72, 24), channel("wave"), text("Saw", "Square"), value(0)
light bounds(118, 266, 20, 20), channel("voices"), colour(90, 230, 200)
label bounds(2, 346, 44, 16), text("V/OCT"), fontcolour(200, 210, 210)
label bounds(46, 346, 44, 16), text("GATE"), fontcolour(200, 210, 210)
label bounds(90, 346, 44, 16), text("OUT"), fontcolour(200, 210, 210)
label bounds(134, 346, 44, 16), text("MIX"), fontcolour(200, 210, 210)
cvinput bounds(12, 318, 24, 24), channel("voct")
cvinput bounds(56, 318, 24, 24), channel("gate")
cvoutput bounds(100, 318, 24, 24), channel("out")
cvoutput bounds(144, 318, 24, 24), channel("mix")
screw bounds(0, 0, 15, 15)
screw bounds(165, 365, 15, 15)
</Quorbel>
<CsoundSynthesizer>
<CsOptions>
</CsOptions>
<CsInstruments>
; A polyphonic voice: every channel of the V/OCT and GATE cables plays a
; note of its own, each a Csound instance of instr Voice with its own
; envelope and release. OUT carries the voices on as many channels as the
; GATE cable has; MIX is their sum on one.
sr = 44100
ksmps = 32
nchnls = 1
0dbfs = 1

#include "voices.inc"

chn_k "attack", 1
chn_k "decay", 1
chn_k "sustain", 1
chn_k "release", 1
chn_k "cutoff", 1
chn_k "resonance", 1
chn_k "wave", 1
chn_k "voices", 2
chn_a "voct", 1
chn_a "gate", 1
chn_a "mix", 2
$QuorbelJackVoices("voct"'1)
$QuorbelJackVoices("gate"'1)
$QuorbelJackVoices("out"'2)

instr Voices
  QuorbelClearVoices "out"
  chnclear "mix"
  QuorbelVoices "gate", "Voice"
  ; OUT has a channel for each of GATE's, as Rack's oscillators follow
  ; their pitch cable.
  kcount chnget "gate.channels"
  chnset max(kcount, 1), "out.channels"
  kactive active "Voice"
  chnset kactive > 0 ? 0.3 + 0.7 * min(kactive, 8) / 8 : 0, "voices"
endin

instr Voice
  ivoice = p4
  iattack chnget "attack"
  idecay chnget "decay"
  isustain chnget "sustain"
  irelease chnget "release"
  kcut chnget "cutoff"
  kres chnget "resonance"
  kwave chnget "wave"
  avoct chnget sprintf("voct.%d", ivoice)

  ; A released note keeps its pitch, so that its tail does not glide to
  ; the note that takes the voice next.
  kreleased release
  kvoct init 0
  if kreleased == 0 then
    kvoct downsamp avoct
  endif
  ; 0 V is C4, one volt per octave.
  kcps limit cpsoct(8 + kvoct), 10, sr / 3

  aenv madsr iattack, idecay, isustain, irelease
  asaw vco2 1, kcps
  asqr vco2 1, kcps, 10
  ; The menu shows item value - 1 (0 and 1 both show the first).
  aosc = int(kwave) >= 2 ? asqr : asaw
  kfc limit 40 * 300 ^ kcut * (1 + 2 * downsamp(aenv)), 20, sr * 0.45
  afilt moogladder aosc, kfc, kres
  ; About 2 V peak a voice, so that a chord of four stays near Rack's
  ; audio level of 5 V in the mix.
  aout = afilt * aenv * 3
  chnmix aout, sprintf("out.%d", ivoice)
  chnmix aout, "mix"
endin

</CsInstruments>
<CsScore>
i "Voices" 0 z
</CsScore>
</CsoundSynthesizer>
