; Cross-check: the accumulator and index-register instructions with a memory
; operand (SUB CMP SBC CPX AND BIT LDA STA EOR ADC ORA ADD JMP JSR LDX STX,
; AIS AIX BSR), each in every addressing mode, and their flags over a table
; of operand pairs.
        .include "window.inc"

DP_JMP = 0x0070                 ; direct-page targets of JMP and JSR
DP_RTS = 0x0073
        .org    DP_JMP
        jmp     j_dir
        rts

        .org    0x8000
start:  ldhx    #0x01B0
        txs                     ; SP = $01AF

; ---- every addressing mode
        .macro  alu_modes op
        lda     #0x3C
        op      #0x5A           ; IMM
        op      *0x93           ; DIR
        op      0x0194          ; EXT
        ldhx    #0x00A0
        op      0x0101,x        ; IX2 -> $01A1
        ldhx    #0x00A0
        op      0x25,x          ; IX1 -> $00C5
        ldhx    #0x00A0
        op      ,x              ; IX  -> $00A0
        op      0xFF85,s        ; SP2 -> $0134
        op      3,s             ; SP1 -> $01B2
        .endm

        .macro  store_modes op
        lda     #0x81
        ldx     #0x7E
        op      *0x93
        op      0x0194
        ldhx    #0x00A0
        op      0x0101,x
        ldhx    #0x00A0
        op      0x25,x
        ldhx    #0x00A0
        op      ,x
        op      0xFF85,s
        op      3,s
        .endm

        alu_modes sub
        alu_modes cmp
        sec
        alu_modes sbc
        alu_modes cpx
        alu_modes and
        alu_modes bit
        alu_modes lda
        alu_modes eor
        sec
        alu_modes adc
        alu_modes ora
        alu_modes add
        alu_modes ldx
        store_modes sta
        lda     #0x00
        store_modes stx

; ---- JMP and JSR in every mode, BSR
        bra     j_start
sub_rts:
        rts
j_start:
        jmp     j_ext
j_ext:  ldhx    #j_ix
        jmp     ,x
j_ix:   ldhx    #j_ix1 - 0x10
        jmp     0x10,x
j_ix1:  ldhx    #j_ix2 - 0x0200
        jmp     0x0200,x
j_ix2:  jmp     *DP_JMP
j_dir:  jsr     sub_rts
        jsr     *DP_RTS
        ldhx    #sub_rts
        jsr     ,x
        ldhx    #sub_rts - 0x20
        jsr     0x20,x
        ldhx    #sub_rts - 0x0300
        jsr     0x0300,x
        bsr     sub_rts

; ---- AIS and AIX, both signs, across a page
        ais     #-4
        ais     #0x7F
        ais     #-0x80
        ais     #5
        ldhx    #0x00FE
        aix     #3
        aix     #-4
        aix     #0x7F
        aix     #-0x80
        ldhx    #0x01B0
        txs

; ---- flags over the table of pairs, each with CCR $60 and $FF ahead
        .macro  pairs_loop op
        ldhx    #pairs
1$:     lda     ,x
        tap
        lda     1,x
        op      2,x
        aix     #3
        cphx    #pairs_end
        bne     1$
        .endm

l_add:  pairs_loop add
l_adc:  pairs_loop adc
l_sub:  pairs_loop sub
l_sbc:  pairs_loop sbc
l_cmp:  pairs_loop cmp
l_and:  pairs_loop and
l_bit:  pairs_loop bit
l_eor:  pairs_loop eor
l_ora:  pairs_loop ora

; CPX needs X, so SP walks the table
l_cpx:  ldhx    #pairs
        txs
1$:     lda     1,s
        tap
        ldx     2,s
        cpx     3,s
        ais     #3
        tsx
        cphx    #pairs_end
        bne     1$
        ldhx    #0x01B0
        txs

done:   bra     done

        .macro  row a, m
        .db     0x60, a, m
        .db     0xFF, a, m
        .endm
pairs:  row     0x00, 0x00
        row     0x00, 0x01
        row     0x01, 0x00
        row     0x01, 0x01
        row     0x7F, 0x01
        row     0x7F, 0x7F
        row     0x7F, 0x80
        row     0x80, 0x01
        row     0x80, 0x7F
        row     0x80, 0x80
        row     0x80, 0xFF
        row     0xFF, 0x00
        row     0xFF, 0x01
        row     0xFF, 0xFF
        row     0x0F, 0x01
        row     0x0F, 0x0F
        row     0x08, 0x08
        row     0x10, 0x01
        row     0x99, 0x01
        row     0x55, 0xAA
        row     0xAA, 0x55
        row     0x3C, 0xC3
        row     0x0E, 0xF2
        row     0xF0, 0x10
pairs_end:

        .org    0xFFFC
        .dw     start           ; SWI (unused here)
        .dw     start           ; reset
