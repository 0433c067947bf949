<Quorbel>
form size(150, 380), caption("Keys"), colour(30, 36, 46)
label bounds(0, 10, 150, 22), text("KEYS"), fontcolour(235, 235, 240)
label bounds(0, 30, 150, 14), text("MIDI: right-click"), fontcolour(150, 160, 180)
rslider bounds(10, 52, 60, 60), channel("cutoff"), text("Cutoff"), range(0, 1, 0.55, 1, 0.01), value(0.55), trackercolour(60, 180, 230)
rslider bounds(80, 52, 60, 60), channel("resonance"), text("Res"), range(0, 0.9, 0.25, 1, 0.01), value(0.25), trackercolour(60, 180, 230)
rslider bounds(10, 128, 60, 60), channel("attack"), text("Attack"), range(0.001, 2, 0.005, 1, 0.001), value(0.005), trackercolour(200, 90, 200)
rslider bounds(80, 128, 60, 60), channel("release"), text("Release"), range(0.01, 4, 0.5, 1, 0.01), value(0.5), trackercolour(200, 90, 200)
rslider bounds(10, 204, 60, 60), channel("bend"), text("Bend"), range(0, 12, 2, 1, 1), value(2), trackercolour(230, 160, 40)
rslider bounds(80, 204, 60, 60), channel("level"), text("Level"), range(0, 1, 0.7, 1, 0.01), value(0.7), trackercolour(120, 200, 80)
light bounds(65, 282, 20, 20), channel("playing"), colour(255, 140, 30)
label bounds(53, 346, 44, 16), text("OUT"), fontcolour(200, 200, 210)
cvoutput bounds(63, 318, 24, 24), channel("out")
screw bounds(0, 0, 15, 15)
screw bounds(135, 365, 15, 15)
</Quorbel>
<CsoundSynthesizer>
<CsOptions>
</CsOptions>
<CsInstruments>
sr = 44100
ksmps = 32
nchnls = 1
0dbfs = 1

chn_k "cutoff", 1
chn_k "resonance", 1
chn_k "attack", 1
chn_k "release", 1
chn_k "bend", 1
chn_k "level", 1
chn_k "playing", 2
chn_a "out", 2
chn_a "voices", 3

; Every MIDI channel plays the keyboard voice; Csound starts one instance of
; it per note held, and keeps it while its release sounds.
massign 0, 1

; One voice: a sawtooth through a resonant low-pass, its pitch from the
; note, the pitch wheel and the mod wheel's vibrato, its level from the
; velocity.
instr 1
  icps cpsmidi
  iamp ampmidi 1
  ichan midichn
  iattack chnget "attack"
  irelease chnget "release"
  kenv madsr iattack, 0.3, 0.7, irelease

  kbendRange chnget "bend"
  kbend pchbend 0, 1
  kmod ctrl7 ichan, 1, 0, 1
  kvibrato oscili kmod * 0.5, 5.5
  kcps = icps * semitone(kbend * kbendRange + kvibrato)

  kcut chnget "cutoff"
  kres chnget "resonance"
  kfc limit kcps * (1 + 40 * kcut * kcut) * (0.6 + 0.6 * kenv), 30, sr * 0.45
  asaw vco2 1, kcps
  afilt moogladder asaw, kfc, kres
  chnmix afilt * interp(kenv) * iamp, "voices"
endin

; The voices summed at Rack's audio level, after every voice has played
; its control period.
instr 99
  klevel chnget "level"
  avoices chnget "voices"
  chnset avoices * klevel * 5, "out"
  chnclear "voices"
  kplaying active 1
  chnset kplaying > 0 ? 1 : 0, "playing"
endin
</CsInstruments>
<CsScore>
i 99 0 z
</CsScore>
</CsoundSynthesizer>
