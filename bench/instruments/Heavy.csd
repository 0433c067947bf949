<Quorbel>
form size(120, 380), caption("Heavy")
rslider bounds(30, 40, 60, 60), channel("cutoff"), text("Cutoff"), range(100, 8000, 1800, 1, 1), value(1800)
rslider bounds(30, 108, 60, 60), channel("resonance"), text("Res"), range(0, 0.9, 0.4, 1, 0.01), value(0.4)
rslider bounds(30, 176, 60, 60), channel("room"), text("Room"), range(0, 0.98, 0.85, 1, 0.01), value(0.85)
cvoutput bounds(14, 340, 24, 24), channel("left")
cvoutput bounds(82, 340, 24, 24), channel("right")
</Quorbel>
<CsoundSynthesizer>
<CsOptions>
</CsOptions>
<CsInstruments>
; A load where Csound's own work dominates: 64 band-limited oscillators,
; each through its own band-pass filter, summed into a stereo reverb.
sr = 44100
ksmps = 32
nchnls = 1
0dbfs = 1

chn_k "cutoff", 1
chn_k "resonance", 1
chn_k "room", 1
chn_a "left", 2
chn_a "right", 2
chn_a "mix", 3

instr 1
  ; The knobs' values, so that Csound alone does the same work as the rack.
  chnset 1800, "cutoff"
  chnset 0.4, "resonance"
  chnset 0.85, "room"
  ivoice = 0
  while ivoice < 64 do
    ; Held notes of one instrument number would tie into one voice.
    event_i "i", 2 + (ivoice + 1) / 1000, 0, -1, 55 * 2 ^ (ivoice / 16), ivoice / 64
    ivoice += 1
  od
endin

instr 2
  kcut chnget "cutoff"
  kres chnget "resonance"
  kdrift oscili 0.01, 0.1 + p5
  asig vco2 0.02, p4 * (1 + kdrift)
  asig butterbp asig, kcut * (1 + p5), kcut * (0.1 + kres)
  chnmix asig, "mix"
endin

instr 3
  kroom chnget "room"
  amix chnget "mix"
  chnclear "mix"
  aleft, aright reverbsc amix, amix, kroom, 12000
  chnset aleft, "left"
  chnset aright, "right"
endin

</CsInstruments>
<CsScore>
i 1 0 0.01
i 3 0 z
</CsScore>
</CsoundSynthesizer>
