; Echo on the monitor pin, bit by bit: receives a byte on PTA0 at 9600 baud
; (256 bus cycles a bit at 2.4576 MHz) and sends it back once the host's
; stop bit is over. Runs from RAM at $0080. The cycle counts are in the
; comments; sdas6808's listing has them too.
PTA     = 0x00
DDRA    = 0x04
RXB     = 0x40
TXB     = 0x41

        .area   CODE (ABS)
        .org    0x0080
start:  bclr    #0,*DDRA            ; PTA0 an input
rx:     brset   #0,*PTA,rx          ; 5: sees the start bit within 5 cycles
        ldx     #8                  ; 2
        lda     #43                 ; 2 + 3 * 43: with the first wait below,
1$:     dbnza   1$                  ;   to the middle of bit 0
2$:     lda     #81                 ; 2 + 3 * 81
3$:     dbnza   3$
        lda     *PTA                ; 3: the sample, 256 cycles a bit
        lsra                        ; 1
        ror     *RXB                ; 4: LSB first
        dbnzx   2$                  ; 3
        lda     #125                ; past the host's stop bit
4$:     dbnza   4$
        mov     *RXB,*TXB

tx:     bset    #0,*PTA             ; latch high
        bset    #0,*DDRA            ; drive the line, still idle
        bclr    #0,*PTA             ; 4: start bit
        ldx     #8                  ; 2
        nop                         ; 4 x 1
        nop
        nop
        nop
5$:     lda     #79                 ; 2 + 3 * 79
6$:     dbnza   6$
        lsr     *TXB                ; 4
        bcc     7$                  ; 3
        bset    #0,*PTA             ; 4: a one
        bra     8$                  ; 3
7$:     bclr    #0,*PTA             ; 4: a zero
        bra     8$                  ; 3
8$:     dbnzx   5$                  ; 3
        lda     #81                 ; 2 + 3 * 81 + 1
9$:     dbnza   9$
        nop
        bset    #0,*PTA             ; 4: stop bit
        bclr    #0,*DDRA            ; release the line, it stays high
        bra     rx
