; Cross-check: MUL, DIV, NSA, DAA, the H:X instructions (LDHX STHX CPHX),
; transfers, stack, the condition-code instructions, SWI and RTI, and WAIT
; at the very end.
        .include "window.inc"

        .org    0x8000
start:  ldhx    #0x01B0
        txs

; ---- MUL over rows of (CCR, A, X)
l_mul:  ldhx    #mul_rows
        txs
1$:     lda     1,s
        tap
        lda     2,s
        ldx     3,s
        mul
        ais     #3
        tsx
        cphx    #mul_rows_end
        bne     1$

; ---- DIV over rows of (CCR, H, A, X); H and X come in through LDHX
l_div:  ldhx    #div_rows
        txs
1$:     lda     2,s
        sta     *0x90
        lda     4,s
        sta     *0x91
        ldhx    *0x90
        lda     1,s
        tap
        lda     3,s
        div
        ais     #4
        tsx
        cphx    #div_rows_end
        bne     1$
        ldhx    #0x01B0
        txs

; ---- NSA
l_nsa:  lda     #0x00
        nsa
        lda     #0x1F
        nsa
        lda     #0xA5
        nsa

; ---- DAA after BCD sums, then for every A under each of C and H
l_daa:  lda     #0x19
        add     #0x28           ; H
        daa
        lda     #0x99
        add     #0x01
        daa
        lda     #0x75
        add     #0x48
        daa
        lda     #0x99
        add     #0x99           ; C and H
        daa
        ldhx    #daa_ccrs
2$:     clr     *0x90
1$:     lda     ,x
        tap
        lda     *0x90
        daa
        inc     *0x90
        bne     1$
        aix     #1
        cphx    #daa_ccrs_end
        bne     2$

; ---- H:X: LDHX STHX CPHX
l_hx:   ldhx    #0x0000         ; Z
        ldhx    #0x8001         ; N
        sthx    *0x92
        ldhx    *0x94
        sthx    *0xFF           ; the second byte goes to $0100
        ldhx    *0xFF
        ldhx    #0x7FFF
        cphx    #0x8000         ; V N C
        cphx    #0x7FFF         ; Z
        ldhx    #0x8000
        cphx    #0x0001         ; V
        ldhx    #0x0000
        cphx    #0x0001         ; N C
        ldhx    #0x0100
        cphx    #0x00FF
        cphx    *0x92
        cphx    *0x94
        ldhx    #0x1234
        sthx    *0x96
        cphx    *0x96           ; Z

; ---- transfers and the condition code register
l_tr:   lda     #0x80
        tax                     ; no flags
        clra
        txa
        tpa
        lda     #0x00
        tap                     ; bits 6 and 5 stay set
        lda     #0xFF
        tap
        clc
        sec
        cli
        sei
        clrh
        nop
        ldhx    #0x1234
        tsx
        ldhx    #0x0150
        txs
        rsp                     ; low byte of SP only
        ldhx    #0x01B0
        txs

; ---- stack: PSH and PUL of A, X and H
l_stk:  lda     #0x11
        ldx     #0x22
        psha
        pshx
        ldhx    #0x3344
        pshh
        clra
        clrx
        clrh
        pulh
        pulx
        pula

; ---- SWI and RTI, then RTI from a frame built by hand
l_swi:  lda     #0xA1
        ldx     #0xB2
        swi
        lda     #<l_rti         ; PCL
        psha
        lda     #>l_rti         ; PCH
        psha
        lda     #0x5E           ; X
        psha
        lda     #0x6F           ; A
        psha
        lda     #0x17           ; CCR: H and I, bits 6 and 5 clear
        psha
        rti
l_rti:  sei
        wait

swi_handler:
        lda     #0x99
        ldx     #0x88
        rti

mul_rows:
        .db     0xFF, 0x00, 0x00
        .db     0xFF, 0xFF, 0xFF
        .db     0xFF, 0x10, 0x10
        .db     0x60, 0x80, 0x02
        .db     0xFF, 0x0F, 0x11
        .db     0x60, 0x01, 0xFF
        .db     0xFF, 0x7F, 0x7F
mul_rows_end:

div_rows:
        .db     0x60, 0x00, 0x64, 0x0A  ; 100 / 10
        .db     0xFF, 0x00, 0x00, 0x05  ; quotient 0
        .db     0x60, 0x01, 0x00, 0x02  ; 256 / 2
        .db     0x60, 0x00, 0xFF, 0x01
        .db     0x60, 0x0F, 0xFF, 0x10  ; $0FFF / $10 = $FF rest $F
        .db     0xFF, 0x00, 0x07, 0x03
        .db     0x60, 0x00, 0xFF, 0xFF
        .db     0x60, 0x12, 0x34, 0x10  ; quotient above $FF
        .db     0xFF, 0x10, 0x00, 0x10  ; quotient $100
        .db     0x60, 0x00, 0x34, 0x00  ; divide by zero
        .db     0xFF, 0x00, 0x00, 0x00
div_rows_end:

daa_ccrs:
        .db     0x60, 0x61, 0x70, 0x71  ; C and H clear, C, H, both
daa_ccrs_end:

        .org    0xFFFC
        .dw     swi_handler
        .dw     start
