<Quorbel>
form size(180, 380), caption("Voice"), colour(34, 38, 48)
label bounds(0, 10, 180, 22), text("VOICE"), fontcolour(235, 235, 240)
groupbox bounds(6, 34, 168, 172), text("Tone"), fontcolour(170, 180, 200), outlinecolour(90, 100, 120)
rslider bounds(15, 56, 70, 70), channel("pitch"), text("Pitch"), range(0, 48, 12, 1, 1), value(12), trackercolour(230, 160, 40)
rslider bounds(95, 56, 70, 70), channel("cutoff"), text("Cutoff"), range(0, 1, 0.45, 1, 0.01), value(0.45), trackercolour(60, 180, 230)
rslider bounds(15, 130, 70, 70), channel("resonance"), text("Res"), range(0, 0.95, 0.3, 1, 0.01), value(0.3), trackercolour(60, 180, 230)
rslider bounds(95, 130, 70, 70), channel("decay"), text("Decay"), range(0.05, 2, 0.35, 1, 0.01), value(0.35), trackercolour(200, 90, 200)
rslider bounds(15, 214, 70, 70), channel("rate"), text("Rate"), range(0.5, 16, 4, 1, 0.01), value(4), trackercolour(120, 200, 80)
combobox bounds(95, 222, 72, 24), channel("wave"), text("Saw", "Square", "Triangle"), value(0)
checkbox bounds(95, 254, 72, 22), channel("run"), text("Run"), range(0, 1, 1, 1, 1), value(1), colour:1(120, 200, 80)
light bounds(80, 290, 20, 20), channel("env"), colour(255, 140, 30)
label bounds(4, 346, 44, 16), text("V/OCT"), fontcolour(200, 200, 210)
label bounds(52, 346, 44, 16), text("GATE"), fontcolour(200, 200, 210)
label bounds(132, 346, 44, 16), text("OUT"), fontcolour(200, 200, 210)
cvinput bounds(14, 318, 24, 24), channel("voct")
cvinput bounds(62, 318, 24, 24), channel("gate")
cvoutput bounds(142, 318, 24, 24), channel("out")
screw bounds(0, 0, 15, 15)
screw bounds(165, 365, 15, 15)
</Quorbel>
<CsoundSynthesizer>
<CsOptions>
</CsOptions>
<CsInstruments>
; The host supplies and takes every sample; sr only sets the orchestra's own
; idea of time, so keep it at the rate the rack runs at.
sr = 44100
ksmps = 32
nchnls = 1
0dbfs = 1

chn_k "pitch", 1
chn_k "cutoff", 1
chn_k "resonance", 1
chn_k "decay", 1
chn_k "rate", 1
chn_k "wave", 1
chn_k "run", 1
chn_k "env", 2
chn_a "voct", 1
chn_a "gate", 1
chn_a "out", 2

; A minor pentatonic phrase, in semitones, for the built-in sequencer.
giSteps ftgen 0, 0, 8, -2, 0, 3, 7, 10, 12, 10, 7, 5

instr Voice
  kpitch chnget "pitch"
  kcut chnget "cutoff"
  kres chnget "resonance"
  kdecay chnget "decay"
  krate chnget "rate"
  kwave chnget "wave"
  krun chnget "run"
  avoct chnget "voct"
  agate chnget "gate"

  ; A rising edge on the gate jack or a tick of the internal clock starts a note.
  kgate downsamp agate
  kwasHigh init 0
  kextTrig = (kgate > 1 && kwasHigh == 0) ? 1 : 0
  kwasHigh = (kgate > 1) ? 1 : 0
  kclock metro max(krate, 0.01)
  ktrig = kextTrig + kclock * (krun > 0.5 ? 1 : 0)

  kstep init 0
  kenv init 0
  knote init 0
  if ktrig > 0 then
    knote table kstep, giSteps
    kstep = (kstep + 1) % 8
    kenv = 1
  else
    kenv *= exp(-1 / (max(kdecay, 0.01) * kr))
  endif

  ; 0 V is C4, one volt per octave, as everywhere in the rack. The pitch
  ; knob counts semitones up from two octaves down (24 plays the note as is),
  ; so its arc, which grows from 0, shows how far up it is turned.
  kvoct downsamp avoct
  kcps = cpsoct(8 + kvoct + (kpitch - 24 + knote) / 12)
  kcps limit kcps, 10, sr / 3

  asaw vco2 1, kcps
  asqr vco2 1, kcps, 10
  atri vco2 1, kcps, 12
  ; The menu shows item value - 1 (0 and 1 both show the first).
  kw = limit(int(kwave) - 1, 0, 2)
  aosc = (kw == 0 ? asaw : (kw == 1 ? asqr : atri))

  kfc = 50 * 240 ^ kcut * (1 + 3 * kenv)
  kfc limit kfc, 20, sr * 0.45
  afilt moogladder aosc, kfc, kres

  aenv interp kenv
  ; Rack's audio level: about 5 V peak.
  aout = afilt * aenv * 5
  chnset aout, "out"
  chnset kenv, "env"
endin

</CsInstruments>
<CsScore>
i "Voice" 0 z
</CsScore>
</CsoundSynthesizer>
