; The fast download of the checked loader, run from RAM at $0043 by the
; monitor's RUN. Downloading through the monitor costs 46 bit times a byte
; (its WRITE command, each byte echoed); this takes the loader's bytes
; streamed at the monitor's rate, 10 bit times each, without echoes of its
; own. It is the only part of the download that the monitor writes, with
; its two sums at $0041-$0042 (written 0 with it, and again before a retry).
;
; The host sends, back to back, two check bytes, then the RAM bytes from
; $0087 to $023F (bytes that the loader does not use are sent as $00; the
; program keeps nothing on the stack, so the stream may go through the
; monitor's stack, $00F0-$00FF, which the SWI writes anew). It stores them
; from $0085 on and keeps two sums of them without branches, modulo 255
; (each carry out of a byte added back in, so that a damaged top bit counts
; as much as any other): sl, the sum of the bytes, and sh, the sum of sl
; after each byte. The host chooses the check bytes so that both end at 0
; modulo 255, which they hold as $FF; then the program returns to the
; monitor with an SWI (the monitor sends a break and takes commands again)
; and the host reads the two sums. The check bytes land in the frame's CRC
; slot, which the loader's first frame overwrites; the frame buffer's other
; bytes, over this program, come with that frame.
;
; CONFIG1 is written to disable the COP (it takes once after reset: a retry
; runs from `again`, past it). The COP is cleared while it waits for a
; byte. Numbers in brackets are bus cycles; a bit is 256 of them at the
; monitor's rate, whatever the bus.

        .module boot
        .area   BOOT (ABS)

        .include "gp32.inc"

LAST    = 0x0240        ; the stream ends before it: the end of RAM
bits    = 0x00F0        ; the byte on the line, bit by bit (the program's
                        ;   while it runs: the stream overwrites it later)

        .org    0x0041
sl:     .db     0       ; the sum of the bytes
sh:     .db     0       ; the sum of the sums

boot:   mov     #COPD,*CONFIG1  ; COP off, in case the monitor left it on
again:  ldhx    #0x0085         ; the first check byte's place

; Receives a byte: waits for the start bit's falling edge (seen 0 to 9
; cycles after it), and samples the eight data bits in their middle, least
; significant first:
;   first sample  4.5 + 2 + 3 * 124 + 4 + 2 = 384.5 cycles after the edge
;   each next     5 + 4 + 2 + 3 * 80 + 1 + 1 + 3 = 256
;   back to 2$    251 + 3 + 2 + 3 + 2 + 3 + 3 + 2 + 3 + 2 + 3 + 3 = 280
;                 after the last sample: 9.6 bits after the edge, in the stop bit,
;                 where the line is high until the next start bit; from a
;                 host up to 3 % fast or slow every sample stays within
;                 its bit
2$:     sta     COPCTL          ; [4] any data clears the COP
        brset   #0,*PTA,2$      ; [5]
        lda     #124            ; [2]
3$:     dbnza   3$
        mov     #0x80,*bits     ; [4] a marker bit, out after eight bits
4$:     brset   #0,*PTA,5$      ; [5] C = the line
5$:     ror     *bits           ; [4] C = the marker once all are in
        lda     #80             ; [2]
6$:     dbnza   6$
        nop                     ; [1]
        nop                     ; [1]
        bcc     4$              ; [3]
        lda     *bits           ; [3]
; Stores it and adds it up.
        sta     ,x              ; [2]
        add     *sl             ; [3]
        adc     #0              ; [2] the carry back in: modulo 255
        sta     *sl             ; [3]
        add     *sh             ; [3]
        adc     #0              ; [2]
        sta     *sh             ; [3]
        aix     #1              ; [2]
        cphx    #LAST           ; [3]
        bne     2$              ; [3]
        swi
