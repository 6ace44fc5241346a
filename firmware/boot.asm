; The fast download of the checked loader, run from RAM at $0044 by the
; monitor's RUN. Downloading through the monitor costs 46 bit times a byte
; (its WRITE command, each byte echoed); this takes the loader's bytes
; streamed at 9600 baud, 10 bit times each, without echoes of its own.
;
; The host sends, back to back, the RAM bytes from `first` to $00EF and
; from $0100 to $023F (the monitor's stack $00F0-$00FF is left alone; bytes
; that the loader does not use are sent as $00), then their 16-bit sum,
; high byte first. The loader stores them and returns to the monitor with
; an SWI (the monitor sends a break and takes commands again), `sl` being
; 0 when the sum matched. The host then writes the loader's bytes at
; $0041 to first - 1 through the monitor and runs the loader at $00A8.
;
; The COP is cleared while it waits for a byte. Numbers in brackets are bus
; cycles; at 9600 baud a bit is 256 of them.

        .module boot
        .area   BOOT (ABS)

        .include "gp32.inc"

LAST    = 0x0240        ; the stream ends before it: the end of RAM

        .org    0x0041
sl:     .ds     1       ; the sum of the bytes, low and high: after the
sh:     .ds     1       ;   sum sent by the host, 0 when they agree
bits:   .ds     1       ; the byte on the line, bit by bit

boot:   clr     *sl
        clr     *sh
        ldhx    #first
1$:     bsr     rx
        sta     ,x
        add     *sl
        sta     *sl
        bcc     2$
        inc     *sh
2$:     aix     #1
        cphx    #0x00F0
        bne     3$
        ldhx    #0x0100         ; past the monitor's stack
3$:     cphx    #LAST
        bne     1$
        bsr     rx              ; the host's sum, high byte first
        eor     *sh
        sta     *sh
        bsr     rx
        eor     *sl
        ora     *sh
        sta     *sl
        swi

; Receives a byte into A. Waits for the line released (a stop bit), then
; for the start bit's falling edge (seen 0 to 9 cycles after it), and
; samples the eight data bits in their middle, least significant first:
;   first sample  4.5 + 2 + 3 * 124 + 4 + 2 = 384.5 cycles after the edge
;   each next     5 + 4 + 2 + 3 * 80 + 1 + 1 + 3 = 256
;   return        248 + 3 + 3 + 4 after the last sample: 9.5 bits, in
;                 the stop bit
rx:     brclr   #0,*PTA,rx      ; [5]
1$:     sta     COPCTL          ; [4] any data clears the COP
        brset   #0,*PTA,1$      ; [5]
        lda     #124            ; [2]
2$:     dbnza   2$
        mov     #0x80,*bits     ; [4] a marker bit, out after eight bits
3$:     brset   #0,*PTA,4$      ; [5] C = the line
4$:     ror     *bits           ; [4] C = the marker once all are in
        lda     #80             ; [2]
5$:     dbnza   5$
        nop                     ; [1]
        nop                     ; [1]
        bcc     3$              ; [3]
        lda     *bits           ; [3]
        rts                     ; [4]

; The first byte of the stream.
first:
