; Cross-check: every conditional branch under a table of condition codes
; (all sixteen combinations of V N Z C, and H and I set and clear), BIH and
; BIL, and the bit instructions BSET BCLR BRSET BRCLR on every bit.
        .include "window.inc"

        .org    0x8000
start:  ldhx    #0x01B0
        txs

; ---- each branch, with each CCR of the table ahead of it
        .macro  ccr_loop br
        ldhx    #ccrs
1$:     lda     ,x
        tap
        br      2$
        nop
2$:     aix     #1
        cphx    #ccrs_end
        bne     1$
        .endm

l_bra:  ccr_loop bra
l_brn:  ccr_loop brn
l_bhi:  ccr_loop bhi
l_bls:  ccr_loop bls
l_bcc:  ccr_loop bcc
l_bcs:  ccr_loop bcs
l_bne:  ccr_loop bne
l_beq:  ccr_loop beq
l_bhcc: ccr_loop bhcc
l_bhcs: ccr_loop bhcs
l_bpl:  ccr_loop bpl
l_bmi:  ccr_loop bmi
l_bmc:  ccr_loop bmc
l_bms:  ccr_loop bms
l_bil:  ccr_loop bil
l_bih:  ccr_loop bih
l_bge:  ccr_loop bge
l_blt:  ccr_loop blt
l_bgt:  ccr_loop bgt
l_ble:  ccr_loop ble

; ---- bit instructions: set every bit, test it, clear it, test again
bits:   mov     #0x00,*0x90
        .irp    n, 0, 1, 2, 3, 4, 5, 6, 7
        bset    #n,*0x90
        brset   #n,*0x90,.+4    ; taken
        nop
        brclr   #n,*0x90,.+4    ; not taken
        nop
        bclr    #n,*0x90
        brset   #n,*0x90,.+4    ; not taken
        nop
        brclr   #n,*0x90,.+4    ; taken
        nop
        bset    #n,*0x91        ; on a byte of the pattern
        .endm

done:   bra     done

; V N Z C in all combinations (bits 7, 2, 1, 0), then H and I
ccrs:   .irp    c, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87
        .db     0x60 | c
        .endm
        .db     0x70, 0x68, 0x78, 0xFF
ccrs_end:

        .org    0xFFFC
        .dw     start
        .dw     start
