; The fast download of the checked loader, run from RAM at $0043 by the
; monitor's RUN. Downloading through the monitor costs 46 bit times a byte
; (its WRITE command, each byte echoed); this takes the loader's bytes
; streamed, 10 bit times each, without echoes of its own, at a rate the
; host chose: the two wait counts at `first` and `bit` are written with the
; program (13 + 3 bit cycles a bit, see below). It is the only part of the
; download that the monitor writes, with its two sums at $0041-$0042
; (written 0 with it, and again before a retry).
;
; The host sends, back to back, two check bytes, then the RAM bytes from
; $0087 to $023F (bytes that the loader does not use are sent as $00; the
; program keeps nothing on the stack, so the stream may go through the
; monitor's stack, $00F0-$00FF, which the SWI writes anew). It stores them
; from $0085 on and keeps two sums of them without branches: sl, the sum
; of the bytes modulo 256, and sh, the sum of sl after each byte modulo 255
; (each carry out added back in, so that a damaged top bit of sl counts as
; much as any other). sl sees any one damaged byte, $00 taken for $FF
; included, which sums modulo 255 alone would miss; sh sees most pairs of
; damaged bytes whose changes cancel in sl. The host chooses the check
; bytes so that sl ends at 0 and sh at 0 modulo 255, which it holds as
; $FF. The check bytes land in the frame's
; CRC slot, which the loader's first frame overwrites; the frame buffer's
; other bytes, over this program, come with that frame.
;
; Then the program waits for one more byte, $00, which the host sends at
; the monitor's rate once its port is back there. At 43 or 64 cycles a bit
; it is the only byte that holds the line low for 800 cycles on end (nine
; bits of 256 cycles; a byte at 64 is low for 9 * 64 = 576 at most, and
; the stop bit between two is seen): any other start bit is taken for a
; byte that came too many (a glitch seen as a start bit), and the program
; waits on, so that the rest of a fast stream never reaches the monitor as
; commands. It lets that byte go by and returns to the monitor with an
; SWI: the monitor's break then comes at the rate the host listens at, and
; the host reads the two sums.
;
; CONFIG1 is written to disable the COP (it takes once after reset: a retry
; runs from `again`, past it). Where it did not take (CONFIG1 written
; before, and the COP running: monitor mode entered without VTST), the COP
; is cleared while the program waits for a start bit, every 9 cycles. Its
; other waits do not clear it, and need not: `high` waits for the stop bit
; of a byte whose start bit it has just seen, `last` and 7$ for the end of
; the host's last byte, low for nine bits of 9600; 8$ counts 768 cycles.
; From a clear to the next, a byte at 9600 (2560 cycles) or the last byte
; and the quiet line after it (2304 + 768), within even the COP's
; short time-out (COPRS, 4088 cycles). A line held low past the time-out
; (a break, a dead line) resets the chip into the monitor. Numbers in
; brackets are bus cycles.

        .module boot
        .area   BOOT (ABS)

        .include "gp32.inc"

LAST    = 0x0240        ; the stream ends before it: the end of RAM

        .org    0x0041
sl:     .db     0       ; the sum of the bytes
sh:     .db     0       ; the sum of the sums

boot:   mov     #COPD,*CONFIG1  ; COP off, in case the monitor left it on
again:  ldhx    #0x0085         ; the first check byte's place

; Receives a byte into its place: waits for the line to be high (the stop
; bit before it), then for the start bit's falling edge (seen 0 to 9
; cycles after it), and samples the eight data bits, least significant
; first, with f the count at `first` and b the one at `bit`:
;   first sample  4.5 + 3 + 3 + 2 + 2 + 2 + 3 + 3 f + 2
;                 = 21.5 + 3 f cycles after the edge
;   each next     2 + 3 b + 5 + 3 + 3 = 13 + 3 b
;   back at edge  3 + 3 + 3 + 2 + 3 + 3 + 3 + 2 + 3 + 2 + 3 + 5 + 4 + 2
;                 = 41 after the last sample
; The host's counts (f, b): (13, 10) for 43 cycles a bit, 57600 baud at
; the standard bus: first sample 60.5, some 40 % into the bit, so that the
; program is back at the edge before the next start bit of a host 3 %
; fast; (25, 17) for 64 cycles, 38400: 96.5; (121, 81) for the monitor's
; 256: 384.5. From a host up to 3 % fast or slow every sample stays within
; its bit.
high:   brclr   #0,*PTA,high    ; [5] the stop bit
edge:   sta     COPCTL          ; [4] any data clears the COP
        brset   #0,*PTA,edge    ; [5]
        cphx    #LAST           ; [3] all in: this is the host's last byte
        beq     last            ; [3]
        lda     #0x80           ; [2] a marker bit, out after eight bits
        sta     ,x              ; [2]
first:  lda     #121            ; [2]
        .db     0x65            ; [3] CPHX #, over the LDA at `bit`: the
                                ;   first wait is f rounds, not b
bit:    lda     #81             ; [2]
4$:     dbnza   4$
        brset   #0,*PTA,5$      ; [5] C = the line
5$:     ror     ,x              ; [3] C = the marker once all are in
        bcc     bit             ; [3]
; Adds it up.
        lda     ,x              ; [2]
        add     *sl             ; [3]
        sta     *sl             ; [3] modulo 256
        add     *sh             ; [3]
        adc     #0              ; [2] the carry back in: modulo 255
        sta     *sh             ; [3]
        aix     #1              ; [2]
        bra     high            ; [3]
; The host's last byte: low for 100 * 8 cycles on end, else not it.
last:   lda     #100            ; [2]
6$:     brset   #0,*PTA,high    ; [5]
        dbnza   6$              ; [3]
; It goes by (its stop bit, then 768 cycles of quiet line) before the SWI.
7$:     brclr   #0,*PTA,7$
8$:     dbnza   8$
        nop                     ; the SWI stays at $0084: RUN after it goes
        nop                     ;   on at $0085, the stream's first byte
        swi
