; Flash loader for the 68HC908GP32, run from RAM at $00A8 by the monitor's
; RUN. It talks on the monitor's single wire, PTA0, at the monitor's rate,
; one bit in 256 bus cycles at every clock (9600 baud at the standard
; 4.9152 MHz on OSC1, bus 2.4576 MHz), echoes every byte it takes once, and serves three frames:
;
;   $04 hi lo mode            mode $80: mass erase first; then the 64 bytes
;                             from hi:lo (any other mode: the read alone)
;   $44 hi lo count + data    program the bytes at hi:lo (a row), then reply
;                             the 64 bytes from hi:lo
;   $28 hi lo count + data    program the bytes at hi:lo (the vector block
;                             $FFDC-$FFFF), no reply
;
; A frame's last byte is echoed only when its flash work is done: the loader
; cannot listen while it erases or programs, and the host sends nothing
; before that echo. A first byte that is no command is echoed and dropped.
; A count above 64 is cut to 64, the size of the row buffer. A frame whose
; bytes would leave one 64-byte row (the host never sends one, but a frame
; cut or garbled on the wire may look like one) is taken and answered as
; usual, and nothing is programmed. A byte whose stop bit is low (a break,
; a framing error) is dropped, not taken as $00.
;
; The COP is cleared (a write to $FFFF) while the loader waits for a byte
; and before each byte it sends, so the loader also runs where the COP was
; left on: CONFIG1 is write-once after reset, and the loader's own write to
; it may come second.
;
; Numbers in brackets are bus cycles. A wait of `lda #n` and `jsr *dly`
; costs 10 + 3n cycles.

        .module loader
        .area   LOADER (ABS)

; ---- the chip
        .include "gp32.inc"
BUF     = 0x0200        ; the row buffer, $0200-$023F (not downloaded)

; ---- the protocol
CMD_READ    = 0x04
CMD_ROW     = 0x44
CMD_VECTORS = 0x28
MODE_ERASE  = 0x80
ROW_SIZE    = 64        ; a flash row, the largest count, the reply's size

; ---- serial timing: 256 cycles a bit
RX_FIRST = 43           ; start edge seen to the middle of bit 0: 379 cycles
RX_BIT   = 80           ; one bit: 256 cycles with the loop, the stop bit too
TX_TURN  = 208          ; two bit times of idle line before a start bit, as
                        ; the monitor keeps them before its echoes and data
TX_BIT   = 77           ; one bit: 256 cycles with the loop
TX_STOP  = 32           ; return 110 cycles after the stop bit's edge

; ---- flash timing: the data sheet's FLASH memory characteristics. Each
; wait is counted from the step that starts it to the step that ends it,
; instructions between them included. The counts are the host's for the
; standard bus, 2.4576 MHz; for another bus the host puts its own in their
; places (the delay places at the end).
N_NVS    = 4            ; tNVS  >= 10 us:   16 + 3 N cycles
N_PGS    = 1            ; tPGS  >=  5 us:   24 + 3 N
N_PROG   = 24           ; tPROG 30 to 40 us: 13 + 3 N a byte, 15 + 3 N the last
N_NVH    = 1            ; tNVH  >=  5 us:   20 + 3 N
N_NVHL   = 85           ; tNVHL >= 100 us:  16 + 3 N
N_RCV    = 1            ; tRCV  >=  1 us:   10 + 3 N up to the return
N_MERASE = 14           ; tMERASE >= 4 ms:  8 + 778 N

; ---- direct page: variables (not downloaded) and the line routines.
; $0040 is left to the monitor, which keeps its security flag there.
        .org    0x0041
cmd:    .ds     1       ; the frame's header, in the order it comes:
addr:   .ds     2       ;   command, address high and low,
arg:    .ds     1       ;   mode or count
count:  .ds     1       ; bytes to program
left:   .ds     1       ; a loop's bytes still to go
src:    .ds     2       ; pointers of the program loop
dst:    .ds     2
shift:  .ds     1       ; the byte on the line, bit by bit;
bits:   .ds     1       ; bits of it still to send (both: the cut of a frame)

; Receives a byte into A (H:X kept): waits for the start bit, clearing the
; COP meanwhile, samples the middle of each data bit, least significant
; first, and of the stop bit, and returns 9.5 bit times after the start
; edge, before the stop bit ends. A low stop bit drops the byte: once the
; line is released, it waits for the next start bit.
rx:     mov     #0x80,*shift    ; [4] a marker bit, out after eight bits
1$:     sta     COPCTL          ; [4] any data clears the COP
        brclr   #0,*PTA,2$      ; [5] the start bit's falling edge
        brset   #0,*PTA,1$      ; [5]
2$:     lda     #RX_FIRST       ; [2]
3$:     dbnza   3$
4$:     lda     #RX_BIT         ; [2]
5$:     dbnza   5$
        brset   #0,*PTA,6$      ; [5] C = the line
6$:     ror     *shift          ; [4] C = the marker once all are in
        nop                     ; [1]
        nop                     ; [1]
        bcc     4$              ; [3]
        lda     #RX_BIT         ; [2]
7$:     dbnza   7$
        brclr   #0,*PTA,8$      ; [5] the stop bit
        lda     *shift          ; [3]
        rts                     ; [4]
8$:     sta     COPCTL          ; [4] a break or a framing error: wait for
        brclr   #0,*PTA,8$      ; [5] the line to be released
        bra     rx              ; [3]

; Sends A (H:X kept) after two bit times of idle line: start bit, eight
; data bits least significant first, stop bit. A 0 drives the line low, a 1
; releases it to the pull-up, as the monitor's open-drain wiring wants.
; Returns 110 cycles into the stop bit: a host byte that follows the stop
; bit finds rx waiting.
tx:     sta     *shift          ; [3]
        sta     COPCTL          ; [4] any data clears the COP
        mov     #10,*bits       ; [4] start, eight data bits, stop
        lda     #TX_TURN        ; [2]
1$:     dbnza   1$
        clc                     ; [1] the start bit
2$:     bcs     3$              ; [3]
        bset    #0,*DDRA        ; [4] 0: drive low
        bra     4$              ; [3]
3$:     bclr    #0,*DDRA        ; [4] 1: release
        bra     4$              ; [3]
4$:     dbnz    *bits,5$        ; [5]
        lda     #TX_STOP
6$:     dbnza   6$
        rts                     ; [4]
5$:     sec                     ; [1] ones follow the data: the stop bit
        ror     *shift          ; [4] C = the next bit
        lda     #TX_BIT         ; [2]
7$:     dbnza   7$
        bra     2$              ; [3]

; Waits 3 cycles for each pass of A (A = 0 makes 256 passes).
dly:    dbnza   dly             ; [3]
        rts                     ; [4]

; ---- entry, where the monitor's RUN starts the loader
        .org    0x00A8
start:  sei
        ldhx    #STACK+1
        txs                     ; own stack, where the monitor's was
        mov     #COPD,*CONFIG1  ; COP off, in case the monitor left it on
        bclr    #0,*PTA         ; output latch 0: DDRA bit 0 now pulls low
        bclr    #0,*DDRA        ; line released: the pull-up holds it high

; ---- frames
main:   jsr     *rx             ; a command byte
        cbeqa   #CMD_READ,frame
        cbeqa   #CMD_ROW,frame
        cbeqa   #CMD_VECTORS,frame
        jsr     *tx             ; no command: echoed and dropped
        bra     main
frame:  ldhx    #cmd            ; the header, echoed up to its last byte
1$:     sta     ,x
        cphx    #arg
        beq     2$
        jsr     *tx
        aix     #1
        jsr     *rx
        bra     1$
2$:     lda     *cmd
        cbeqa   #CMD_READ,read
        jmp     write

; The 64 bytes from the frame's address.
reply:  ldhx    *addr
        mov     #ROW_SIZE,*left
1$:     lda     ,x
        aix     #1
        jsr     *tx
        dbnz    *left,1$
        rts

; $00F0-$00FF is the monitor's stack with the register frame that the host
; writes before RUN: nothing of the loader is downloaded there. Once it
; runs, the loader keeps its own stack there.
        .org    0x0100

; $04: the mode byte is echoed after the erase, then the reply follows.
read:   lda     *arg
        cmp     #MODE_ERASE
        bne     1$
        jsr     erase
1$:     lda     *arg
        jsr     *tx
        jsr     reply
        jmp     main

; $44 and $28: the count is echoed at once, the data bytes as they come,
; the last one once the bytes are programmed.
write:  lda     *arg
        cmp     #ROW_SIZE
        bls     1$
        lda     #ROW_SIZE
1$:     sta     *count
        lda     *arg
        jsr     *tx
        lda     *count
        beq     4$
        ldhx    #BUF
        mov     *count,*left
2$:     jsr     *rx
        sta     ,x
        aix     #1
        dbnz    *left,3$
        psha
        jsr     program
        pula
        jsr     *tx
        bra     4$
3$:     jsr     *tx
        bra     2$
4$:     lda     *cmd
        cbeqa   #CMD_VECTORS,5$
        jsr     reply
5$:     jmp     main

; ---- flash: the data sheet's FLASH program operation and FLASH mass erase
; operation, step by step. The block protect register must be read after
; PGM or ERASE is set and before HVEN.

; Programs the flash bytes among the `count` bytes from BUF at addr. The
; frame must lie within one row, or it is refused. Below $FE00 every byte
; is flash; above it only FLBPR ($FF7E, in row $FF40) and the vectors
; ($FFDC-$FFFF) are: a frame in row $FF40 programs FLBPR alone, one that
; starts at a vector programs its bytes, and any other frame there is not
; programmed. The write that selects the row goes to the first byte to be
; programmed.
program:
        lda     *addr+1
        and     #ROW_SIZE-1
        sta     *shift          ; the frame's first place in its row
        add     *count
        cmp     #ROW_SIZE
        bhi     9$              ; it would leave its row: refused
        ldhx    #BUF
        sthx    *src
        ldhx    *addr
        sthx    *dst
        mov     *count,*left
        lda     *addr
        cmp     #0xFE
        blo     8$              ; user flash: the whole frame
        beq     9$              ; $FE00-$FEFF: registers, ROM, no flash
        lda     *addr+1
        cmp     #0xDC
        bhs     8$              ; the vectors
        and     #0xC0
        cmp     #0x40
        bne     9$              ; no flash byte in the frame
        lda     #0x3E           ; row $FF40: FLBPR, if the frame holds it
        sub     *shift          ; its place in the frame
        bcs     9$
        cmp     *count
        bhs     9$
        sta     *src+1          ; BUF + its place
        mov     #0x7E,*dst+1
        mov     #1,*left
8$:     lda     #PGM
        sta     FLCR            ; set PGM
        lda     FLBPR           ; read the block protect register
        ldhx    *dst
        sta     ,x              ; [2] any data to an address of the row
        P_NVS = . + 1
        lda     #N_NVS          ; [2]
        jsr     *dly            ;     tNVS
        lda     #PGM|HVEN       ; [2]
        sta     FLCR            ; [4] set HVEN
        P_PGS = . + 1
        lda     #N_PGS          ; [2]
        jsr     *dly            ;     tPGS
        ldhx    *src            ; [4] the stack pointer under the bytes:
        txs                     ; [2] pula takes them (nothing is pushed
        ldhx    *dst            ; [4] meanwhile, the I bit is set)
10$:    pula                    ; [2]
        sta     ,x              ; [2] the byte
        aix     #1              ; [2]
        P_PROG = . + 1
        lda     #N_PROG         ; [2]
11$:    dbnza   11$             ;     tPROG
        dbnz    *left,10$       ; [5]
        lda     #HVEN           ; [2]
        sta     FLCR            ; [4] clear PGM
        ldhx    #STACK-2        ; [3] the stack back under the return
        txs                     ; [2] address and the A that write saved
        P_NVH = . + 1
        lda     #N_NVH          ; [2]
        jsr     *dly            ;     tNVH
        clra                    ; [1]
        sta     FLCR            ; [4] clear HVEN
        P_RCV = . + 1
        lda     #N_RCV          ; [2]
        jsr     *dly            ;     tRCV
9$:     rts

; Erases the whole flash, the security bytes and the vectors with it.
; The write that starts it goes to the block protect register: any flash
; address does on an unlocked part, and on a part whose security check
; failed in monitor mode it must be that one.
erase:  lda     #ERASE|MASS
        sta     FLCR            ; set ERASE and MASS
        lda     FLBPR           ; read the block protect register
        sta     FLBPR           ; [4] any data to the flash
        P_NVS2 = . + 1
        lda     #N_NVS          ; [2]
        jsr     *dly            ;     tNVS
        lda     #ERASE|MASS|HVEN ; [2]
        sta     FLCR            ; [4] set HVEN
        P_MERASE = . + 1
        ldx     #N_MERASE       ; [2]
1$:     lda     #255            ; [2]
        jsr     *dly            ;     765 + 8
        dbnzx   1$              ; [3] tMERASE
        lda     #MASS|HVEN      ; [2]
        sta     FLCR            ; [4] clear ERASE
        P_NVHL = . + 1
        lda     #N_NVHL         ; [2]
        jsr     *dly            ;     tNVHL
        lda     #MASS           ; [2]
        sta     FLCR            ; [4] clear HVEN
        P_RCV2 = . + 1
        lda     #N_RCV          ; [2]
        jsr     *dly            ;     tRCV
        clra
        sta     FLCR            ; MASS off: the controller is idle
        rts

; ---- the row buffer BUF follows at $0200 (not downloaded)
        .org    BUF

; ---- the delay places, for the host (not downloaded): for each wait the
; time it makes, the RAM address of its count, the fixed cycles and the
; cycles a count (docs/loader-protocol.md).
        .org    DELAYS
        .db     T_NVS
        .dw     P_NVS, 16, 3
        .db     T_NVS
        .dw     P_NVS2, 16, 3
        .db     T_PGS
        .dw     P_PGS, 24, 3
        .db     T_PROG
        .dw     P_PROG, 13, 3
        .db     T_PROG_LAST
        .dw     P_PROG, 15, 3
        .db     T_NVH
        .dw     P_NVH, 20, 3
        .db     T_RCV
        .dw     P_RCV, 10, 3
        .db     T_RCV
        .dw     P_RCV2, 10, 3
        .db     T_MERASE
        .dw     P_MERASE, 8, 778
        .db     T_NVHL
        .dw     P_NVHL, 16, 3
