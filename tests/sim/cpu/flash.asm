; Flash routines that run from RAM, in the order and with the times of the
; MC68HC908GP32 data sheet (bus cycles at 2.4576 MHz in the comments): the
; row at $8000 programmed from the 64 bytes at $00C0, and a mass erase
; started by a write to FLBPR, as a secured device needs. Each ends in STOP.
FLCR    = 0xFE08
FLBPR   = 0xFF7E
PGM     = 0x01
ERASE   = 0x02
MASS    = 0x04
HVEN    = 0x08
ROW     = 0x8000
SRC     = 0x00C0

        .area   CODE (ABS)
        .org    0x0100
prog_row:
        lda     #PGM
        sta     FLCR                ; PGM
        lda     FLBPR               ; read FLBPR
        sta     ROW                 ; select the row
        lda     #10
        bsr     delay               ; tNVS: 46 cycles to HVEN (min 25)
        lda     #PGM | HVEN
        sta     FLCR                ; HVEN
        lda     #5
        bsr     delay               ; tPGS: 34 to the first byte (min 13)
        ldhx    #ROW
1$:     lda     SRC - ROW,x         ; the source, 16-bit offset wrapping to $00C0
        sta     ,x                  ; program the byte
        lda     #20
        bsr     delay               ; tPROG: 84 to the next write (30-40 us: 74-98)
        aix     #1
        cphx    #ROW + 64
        bne     1$
        lda     #HVEN
        sta     FLCR                ; clear PGM
        lda     #5
        bsr     delay               ; tNVH: 30 (min 13)
        clra
        sta     FLCR                ; clear HVEN
        nop                         ; tRCV (min 3)
        nop
        nop
        stop

mass_erase:
        lda     #ERASE | MASS
        sta     FLCR                ; ERASE and MASS
        lda     FLBPR               ; read FLBPR
        sta     FLBPR               ; the write that starts the erase
        lda     #10
        bsr     delay               ; tNVS
        lda     #ERASE | MASS | HVEN
        sta     FLCR                ; HVEN
        ldx     #15                 ; tMERASE: 15 x 703 cycles (min 9831)
2$:     lda     #230
        bsr     delay
        dbnzx   2$
        lda     #MASS | HVEN
        sta     FLCR                ; clear ERASE
        lda     #82
        bsr     delay               ; tNVHL: 261 (min 246)
        clra
        sta     FLCR                ; clear HVEN
        nop                         ; tRCV
        nop
        nop
        stop

; BSR, 3 cycles per count, RTS: 8 + 3 * A cycles.
delay:  dbnza   delay
        rts
