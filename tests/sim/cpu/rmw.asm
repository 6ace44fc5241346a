; Cross-check: the read-modify-write instructions (NEG COM LSR ROR ASR LSL
; ROL DEC INC TST CLR) on A, X and memory in every mode, their flags over a
; table of values, CBEQ and DBNZ in every form, taken and not, and MOV.
        .include "window.inc"

        .org    0x8000
start:  ldhx    #0x01B0
        txs                     ; SP = $01AF

; ---- A forms over the table, each value with CCR $60 and $FF ahead
        .macro  values_a op
        ldhx    #values
1$:     lda     ,x
        tap
        lda     1,x
        op
        aix     #2
        cphx    #values_end
        bne     1$
        .endm

l_nega: values_a nega
l_coma: values_a coma
l_lsra: values_a lsra
l_rora: values_a rora
l_asra: values_a asra
l_lsla: values_a lsla
l_rola: values_a rola
l_deca: values_a deca
l_inca: values_a inca
l_tsta: values_a tsta
l_clra: values_a clra

; ---- X forms: X holds the value, so SP walks the table
        .macro  values_x op
        ldhx    #values
        txs
1$:     lda     1,s
        tap
        ldx     2,s
        op
        ais     #2
        tsx
        cphx    #values_end
        bne     1$
        .endm

l_negx: values_x negx
l_comx: values_x comx
l_lsrx: values_x lsrx
l_rorx: values_x rorx
l_asrx: values_x asrx
l_lslx: values_x lslx
l_rolx: values_x rolx
l_decx: values_x decx
l_incx: values_x incx
l_tstx: values_x tstx
l_clrx: values_x clrx
        ldhx    #0x01B0
        txs

; ---- memory forms on bytes of the window
        .macro  mem_modes op
        op      *0x90           ; DIR
        ldhx    #0x00A0
        op      0x11,x          ; IX1 -> $00B1
        op      ,x              ; IX  -> $00A0
        op      5,s             ; SP1 -> $01B4
        .endm

        mem_modes neg
        mem_modes com
        mem_modes lsr
        sec
        mem_modes ror
        mem_modes asr
        mem_modes lsl
        sec
        mem_modes rol
        mem_modes dec
        mem_modes inc
        mem_modes tst
        mem_modes clr
        mem_modes dec           ; from $00 to $FF
        mem_modes inc           ; and back

; ---- CBEQ in every form, taken and not
cbeqs:  lda     #0x2B
        mov     #0x2B,*0x90
        mov     #0x2C,*0x91
        cbeq    *0x90,1$        ; DIR, taken
        nop
1$:     cbeq    *0x91,2$        ; DIR, not taken
        nop
2$:     cbeqa   #0x2B,3$        ; IMM, taken
        nop
3$:     cbeqa   #0x2C,4$        ; IMM, not taken
        nop
4$:     ldx     #0x2B
        cbeqx   #0x2B,5$        ; X IMM, taken
        nop
5$:     cbeqx   #0x00,6$        ; not taken
        nop
6$:     ldhx    #0x0090 - 0x10
        cbeq    0x10,x+,7$      ; IX1+, taken, H:X -> $0081
        nop
7$:     cbeq    0x10,x+,8$      ; IX1+, not taken, H:X -> $0082
        nop
8$:     ldhx    #0x0090
        cbeq    ,x+,9$          ; IX+, taken
        nop
9$:     cbeq    ,x+,10$         ; IX+, not taken
        nop
10$:    ldhx    #0x00FF
        cbeq    ,x+,11$         ; H:X carries into H: $0100
11$:    sta     3,s
        lda     #0x77
        sta     4,s
        lda     #0x2B
        cbeq    3,s,12$         ; SP1, taken
        nop
12$:    cbeq    4,s,13$         ; SP1, not taken
        nop

; ---- DBNZ in every form: taken until the count reaches zero
13$:
dbnzs:  lda     #3
14$:    dbnza   14$
        ldx     #2
15$:    dbnzx   15$
        mov     #2,*0x90
16$:    dbnz    *0x90,16$
        mov     #2,*0x90
        ldhx    #0x0090 - 0x10
17$:    dbnz    0x10,x,17$
        mov     #2,*0x90
        ldhx    #0x0090
18$:    dbnz    ,x,18$
        lda     #2
        sta     3,s
19$:    dbnz    3,s,19$
        clra
        dbnza   20$             ; from $00 to $FF: taken
20$:

; ---- MOV in its four forms, and the flags of what it moves
movs:   mov     *0x95,*0x96     ; DIR to DIR
        mov     #0x80,*0x97     ; IMM to DIR, N
        mov     #0x00,*0x98     ; Z
        ldhx    #0x00A0
        mov     *0x99,x+        ; DIR to IX+
        mov     *0x9A,x+
        mov     ,x+,*0x9B       ; IX+ to DIR
        ldhx    #0x00FF
        mov     ,x+,*0x9C       ; H:X carries into H

done:   bra     done

values: .irp    v, 0x00, 0x01, 0x02, 0x40, 0x7E, 0x7F, 0x80, 0x81, 0xC0, 0xFE, 0xFF, 0x55, 0xAA
        .db     0x60, v
        .db     0xFF, v
        .endm
values_end:

        .org    0xFFFC
        .dw     start
        .dw     start
