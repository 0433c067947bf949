<Quorbel>
form size(60, 380), caption("Empty")
cvoutput bounds(18, 340, 24, 24), channel("out")
</Quorbel>
<CsoundSynthesizer>
<CsOptions>
</CsOptions>
<CsInstruments>
; Next to nothing for Csound to do: what a run of this costs beyond Csound
; alone is the host's own fixed cost.
sr = 44100
ksmps = 32
nchnls = 1
0dbfs = 1

chn_a "out", 2

instr 1
  aout init 0
  chnset aout, "out"
endin

</CsInstruments>
<CsScore>
i 1 0 z
</CsScore>
</CsoundSynthesizer>
