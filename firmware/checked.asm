; Flash loader for the 68HC908GP32 that speaks the checked frames of
; docs/loader-protocol.md, run from RAM at $00A8 by the monitor's RUN. It is
; meant as the second RAM image of Fp4.SX, beside the classic loader. It
; serves:
;
;   $04 hi lo mode            as the classic loader: echoes, mode $80 mass
;                             erase first, then the 64 bytes from hi:lo
;   $A1 hi lo n d1..dn crc    program a row, answer status and the CRC of
;                             the n bytes read back
;   $A4 hi lo n crc           the CRC of each of n rows from hi:lo
;   $B0 $00 $00 rate crc      the switch to 38400 baud, with its sync
;
; Checked frames come without echoes, back to back; the loader takes the
; whole frame into its buffer, checks the CRC over it (a frame followed by
; its own CRC leaves a remainder of 0), and only then acts. A frame that
; stops short, has a count of 0 or above 64, a wrong CRC, or starts with a
; byte that is no command (in checked mode) is dropped up to a silent gap
; and answered $5A $5A $5A. Before the first checked frame a byte that is
; no command is echoed and dropped, as the classic loader does.
;
; Room: the whole loader (FULL = 1) ends at $02B0, 120 bytes beyond the
; RAM (see "Room in RAM" in docs/loader-protocol.md), so it is only
; assembled. FULL = 0 leaves out $04 and $A4 (and FLBPR and the
; signature) and fits, one byte to spare: the build links it for the tests
; on the CPU-level target. There a byte that starts no frame is always a
; damaged frame.
;
; The line runs at 9600 (256 bus cycles a bit) or 38400 baud (64 cycles);
; the routines take their delays from the rate's parameters, which swap
; exchanges between the rates. A byte is taken once its eighth data bit is in, before its
; stop bit: back to back at 38400 that leaves the time for storing it and
; being back on the line before the next start bit. The next wait first
; sees the line released (the stop bit), then waits for a start bit. A
; break is waited out; a framing error inside a frame fails its CRC.
;
; The COP is cleared while the loader waits for a byte (every 2569 cycles
; at most) and before each byte it sends; CONFIG1 is written to disable it,
; which only takes when the monitor left it unwritten. The longest stretch
; without a clear is a row: its CRC, programming and read-back CRC, about
; 35000 cycles, within the COP's 131064 (not within the 4088 of COPRS).
;
; Numbers in brackets are bus cycles. A wait of `lda #n` and `jsr *dly`
; costs 10 + 3n cycles; `lda *p` and `dbnza` cost 3 + 3n.

        .module checked
        .area   CHECKED (ABS)

FULL    = 1             ; 1: the whole loader; 0: without $04 and $A4

; ---- the chip
        .include "gp32.inc"

; ---- the protocol
CMD_READ    = 0x04
CMD_ROW     = 0xA1
CMD_VERIFY  = 0xA4
CMD_SPEED   = 0xB0
MODE_ERASE  = 0x80
DONE        = 0xA5
DAMAGED     = 0x5A
NOTROW      = 0x3C
SYNC        = 0x55
RATE_38400  = 0x01
ROW_SIZE    = 64
SYNC_WAIT   = 95        ; gap passes of 2569 cycles: 244055 cycles, 99.3 ms

; ---- flash timing: the data sheet's FLASH memory characteristics, at
; 2.4576 cycles a microsecond; the counts are with the routine below.
N_NVS    = 6            ; tNVS  >= 10 us
N_PROG   = 15           ; tPROG 30 to 40 us
N_NVH    = 3            ; tNVH  >=  5 us
N_NVHL   = 92           ; tNVHL >= 100 us
N_RCV    = 1            ; tRCV  >=  1 us
N_MERASE = 16           ; tMERASE >= 4 ms

; ---- direct page: the frame buffer, the variables and the line routines.
; $0040 is left to the monitor, which keeps its security flag there.
        .org    0x0041
cmd:    .ds     1       ; a checked frame as it comes: command,
addr:   .ds     2       ;   address high and low,
count:  .ds     1       ;   count (rows of a verify, rate of a switch),
data:   .ds     2       ;   data, and the CRC after 64 of them; the
                        ;   switch to 38400 lives in the rest of it
; The switch to 38400 baud, $B0, with its rate's parameters: kept in the
; row buffer, it serves until the first row frame overwrites it (the speed
; frame itself and the verify frame end before it). A switch after that, or
; a second one, is answered as a rate not known.
speed:  lda     *count
        dbnza   5$              ; a rate other than 38400
        lda     #DONE           ; answered at the old rate
        jsr     tx3
        bsr     swap            ; 38400
        mov     #SYNC_WAIT,*gh  ; at most 100 ms for the sync byte
        clr     *gl
        jsr     *rxlim
        bcc     2$
        cbeqa   #SYNC,3$
2$:     bsr     swap            ; none, or another byte: back, silent
        jmp     main
3$:     bset    #7,*mode        ; no second switch
        lda     #DONE           ; answered at 38400
        jmp     *txmain
5$:     lda     #NOTROW         ; a rate it does not know
        jmp     *tx3main
; Exchanges the line's parameters with the other rate's.
swap:   ldx     #6              ; H is 0 here
4$:     lda     rxfirst-1,x
        psha
        lda     t38400-1,x
        sta     rxfirst-1,x
        pula
        sta     t38400-1,x
        dbnzx   4$
        rts
; The parameters at 38400 baud, 64 cycles a bit (see rx and tx), in
; the order of rxfirst to gaplo.
t38400: .db     10, 16, 50, 13, 3, 100

        .org    0x0087
shift:  .ds     1       ; the byte on the line, bit by bit
bits:   .ds     1       ; bits of it still to send
left:   .ds     1       ; a loop's bytes still to go
gh:     .ds     1       ; the gap's passes still to go (the rows of a
gl:     .ds     1       ;   verify), and of its inner loop
; The line's parameters, downloaded with the values for 9600 baud, 256
; cycles a bit (see rx and tx); swap exchanges them with those for 38400.
rxfirst: .db    42      ; start edge seen to the middle of bit 0
rxbit:  .db     80      ; one bit of the receive loop
txturn: .db     242     ; idle line before a start bit
txbit:  .db     77      ; one bit of the send loop
gaphi:  .db     4       ; the gap: passes of 2569 cycles,
gaplo:  .db     0       ;   the first one 10 * gaplo + 9 (0: 256)
mode:   .db     0       ; bit 0: checked mode; bit 7: no switch any more

; Waits 3 cycles for each pass of A (A = 0 makes 256 passes).
dly:    dbnza   dly             ; [3]
        rts                     ; [4]

; Takes `left` bytes of a frame into H:X on (see rxg); C clear when the
; gap passed first. Between two bytes: 3 + 2 + 2 + 5 + 4 = 16 cycles.
take:   jsr     *rxg            ; [4]
        bcc     1$              ; [3]
        sta     ,x              ; [2]
        aix     #1              ; [2]
        dbnz    *left,take      ; [5]
1$:     rts                     ; [4]

; Sends A three times and goes on with the next frame.
tx3main:
        jsr     tx3
        jmp     main

; ---- entry, where the monitor's RUN starts the loader
        .org    0x00A8
start:  jmp     init

; Receives a byte into A (H:X kept) with no time limit; returns C set.
; First waits for the line to be released, then for the start bit's
; falling edge (seen 0 to 8 cycles after it), clearing the COP meanwhile.
rxw:    sta     COPCTL          ; [4]
        brclr   #0,*PTA,rxw     ; [5] a stop bit, a break: wait
1$:     sta     COPCTL          ; [4] any data clears the COP
        brclr   #0,*PTA,rxs     ; [5] the start bit's falling edge
        brset   #0,*PTA,1$      ; [5]
; Samples the eight data bits, least significant first, in their middle,
; and returns after the last one (the stop bit is not waited for).
; From the edge seen (0 to 9 cycles late, 4 on average):
;   first sample   15 + 3 rxfirst + 3 rxbit
;                  38400: 15 + 30 + 48 = 93 (the middle: 96 - 4 + 1)
;                  9600:  15 + 126 + 240 = 381 (the middle: 384 - 4 + 1)
;   each next      16 + 3 rxbit: 38400 64, 9600 256
;   return         15 after the last sample: 38400 at 556, 8.7 bits;
;                  9600 at 2188, 8.5 bits
rxs:    mov     #0x80,*shift    ; [4] a marker bit, out after eight bits
        lda     *rxfirst        ; [3]
2$:     dbnza   2$
3$:     lda     *rxbit          ; [3]
4$:     dbnza   4$
        brset   #0,*PTA,5$      ; [5] C = the line
5$:     ror     *shift          ; [4] C = the marker once all are in
        nop                     ; [1]
        bcc     3$              ; [3]
        lda     *shift          ; [3]
        rts                     ; [4] C set

; Receives the next byte of a frame: waits for the line released, then at
; most one gap for a start bit. C set: a byte in A; C clear: the gap passed.
; The release is sampled 9 cycles after the call, at most 47 cycles after
; the byte before returned (after a row frame's count; 25 between data
; bytes): at 38400 at most 9 + 556 + 47 = 612 cycles after that byte's
; start edge, before the next one at 640 (627 from a host 2 % fast). The gap:
; 10 * gaplo + 9 + (gaphi - 1) * 2569 cycles, 38400: 6147 (2.5 ms), 9600:
; 10276 (4.2 ms).
rxg:    sta     COPCTL          ; [4]
        brclr   #0,*PTA,rxg     ; [5]
        mov     *gaphi,*gh      ; [5]
        mov     *gaplo,*gl      ; [5]
rxlim:  brclr   #0,*PTA,rxs     ; [5] the start bit: seen 0 to 9 cycles late
        dbnz    *gl,rxlim       ; [5]
        sta     COPCTL          ; [4]
        dbnz    *gh,rxlim       ; [5]
        clc
        rts

; Sends A and goes on with the next frame.
txmain: jsr     tx
        jmp     main

; $00F0-$00FF is the monitor's stack with the register frame that the host
; writes before RUN: nothing of the loader is downloaded there. Once it
; runs, the loader keeps its stack at $00F8-$00FF and these below it.
        .org    0x00F0
crch:   .ds     1       ; the CRC being computed
crcl:   .ds     1
cx:     .ds     1       ; its bits still to go
src:    .ds     2       ; pointers of the program loop
dst:    .ds     2

        .org    0x0100
; The monitor's RUN left the I bit set, as it found it.
init:   rsp                     ; own stack from $00FF, where the monitor's was
        mov     #COPD,*CONFIG1  ; COP off, in case the monitor left it on
        bclr    #0,*PTA         ; output latch 0: DDRA bit 0 now pulls low
        bclr    #0,*DDRA        ; line released: the pull-up holds it high

; ---- frames. From a command byte's return to the release seen in rxg:
; at most 3 + 4 + 4 + 4 + 4 + 3 + 4 + 4 + 4 + 9 = 43 cycles (see there).
main:   jsr     *rxw
        sta     *cmd            ; [3]
        cbeqa   #CMD_ROW,rowf   ; [4]
        .if     FULL
        cbeqa   #CMD_VERIFY,frame ; [4]
        .endif
        cbeqa   #CMD_SPEED,frame  ; [4]
        .if     FULL
        cbeqa   #CMD_READ,read
        brset   #0,*mode,drop   ; checked mode: a damaged frame
        jmp     *txmain         ; no command: echoed and dropped
        .else
        bra     drop
        .endif

        .if     FULL
; $04: echoes of the header; the mode byte is echoed after the erase, then
; the 64 bytes from the address follow.
read:   ldhx    #addr
1$:     jsr     tx              ; the echo of the byte before
        jsr     *rxw
        sta     ,x
        aix     #1
        cphx    #data
        bne     1$
        cmp     #MODE_ERASE
        bne     2$
        jsr     erase
2$:     lda     *count
        jsr     tx
        ldhx    *addr
        mov     #ROW_SIZE,*left
3$:     lda     ,x
        aix     #1
        jsr     tx
        dbnz    *left,3$
        bra     main
        .endif

; A checked frame: its command is in. A row frame's header, then its
; count's data bytes and the CRC; any other frame's header and CRC.
rowf:   mov     #0x81,*mode     ; [4] checked, the row buffer in use
        ldhx    #addr           ; [3]
        mov     #3,*left        ; [4]
        jsr     *take           ; [4]
        bcc     refuse          ; [3] it stopped short: after a gap
        deca                    ; [1] the count: 1 to 64
        cmp     #ROW_SIZE       ; [2]
        bhs     drop            ; [3]
        add     #3              ; [2] the data and the CRC
        sta     *left           ; [3]
        jsr     *take           ; [4] 16 + 3 + 1 + 2 + 3 + 2 + 3 + 4 + 4 + 9 = 47
        bra     check
frame:  bset    #0,*mode        ; [4] checked mode from here
        ldhx    #addr           ; [3]
        mov     #5,*left        ; [4]
        jsr     *take           ; [4]
check:  bcc     refuse
        txa                     ; the frame's length
        sub     #cmd
        sta     *left
        ldx     #cmd            ; H is 0
        bsr     crc             ; A = its low byte
        ora     *crch
        bne     drop            ; damaged: the rest is dropped up to a gap
        .if     FULL
        lda     *cmd
        cbeqa   #CMD_VERIFY,verify
        .endif
        brset   #0,*cmd,row     ; $A1; $A4 and $B0 have bit 0 clear
        brset   #7,*mode,1$     ; the switch, while its code is there
        jmp     *speed
1$:     lda     #NOTROW
        jmp     *tx3main

; A damaged frame: bytes are taken and dropped until the line has been
; silent for a gap, then it is refused.
drop:   jsr     *rxg
        bcs     drop
refuse: lda     #DAMAGED
        jmp     *tx3main

; A row frame: programmed when it is one row's flash, then answered with
; the CRC of its bytes read back.
        .if     FULL
row:    jsr     program
        .else
row:    bsr     program
        .endif
        psha
        ldhx    *addr
        mov     *count,*left
        bsr     crc
        pula
        jsr     tx
        bsr     crcout
        jmp     main

        .if     FULL
; $A4: done, then the CRC of each row, 64 bytes from the address on.
verify: lda     #DONE
        jsr     tx
        mov     *count,*gh
        ldhx    *addr
        tst     *gh
        beq     2$
1$:     mov     #ROW_SIZE,*left
        bsr     crc
        bsr     crcout          ; tx keeps H:X
        dbnz    *gh,1$
2$:     jmp     main
        .endif

; Sends the CRC, high byte first.
crcout: lda     *crch
        jsr     tx
        lda     *crcl
        bra     tx

; Sends A three times.
tx3:    bsr     tx
        bsr     tx
        bra     tx

; The CRC-16/CCITT-FALSE of the `left` bytes from H:X on (0: 256) into
; crch:crcl; H:X ends past them; returns A = the low byte. Bit by bit, the
; smallest form: 15 + 8 * (16, or 32 with the polynomial) cycles a byte,
; 207 on average.
crc:    mov     #0xFF,*crch
        mov     #0xFF,*crcl
1$:     lda     ,x              ; [2]
        aix     #1              ; [2]
        eor     *crch           ; [3]
        sta     *crch           ; [3]
        mov     #8,*cx          ; [4]
2$:     lsl     *crcl           ; [4]
        rol     *crch           ; [4]
        bcc     3$              ; [3]
        lda     *crch           ; [3] the bit that left: the polynomial
        eor     #0x10           ; [2]
        sta     *crch           ; [3]
        lda     *crcl           ; [3]
        eor     #0x21           ; [2]
        sta     *crcl           ; [3]
3$:     dbnz    *cx,2$          ; [5]
        dbnz    *left,1$        ; [5]
        lda     *crcl
        rts

; Sends A (A and H:X kept) after the rate's idle line: start bit, eight data bits
; least significant first, stop bit. A 0 drives the line low (DDRA bit 0
; set, the latch holds 0), a 1 releases it to the pull-up, as the
; monitor's open-drain wiring wants. Returns as soon as the stop bit is on
; the line: a host byte that follows it finds rx waiting.
;   call to start bit  5 + 2 + 3 + 4 + 4 + 3 + 3 txturn + 1 + 1 + 1 + 2 + 3
;                      = 29 + 3 txturn: 38400 179, 9600 755
;   each bit           5 + 3 + 3 txbit + 1 + 4 + 1 + 1 + 3 + 1 + 1 + 2 + 3
;                      = 25 + 3 txbit: 38400 64, 9600 256
;   stop bit to return 5 + 2 + 4 = 11
; Between the bytes of an answer the line idles for the stop bit and two
; bit times more.
tx:     psha                    ; [2]
        sta     *shift          ; [3]
        sta     COPCTL          ; [4] any data clears the COP
        mov     #10,*bits       ; [4] start, eight data bits, stop
        lda     *txturn         ; [3]
1$:     dbnza   1$
        clc                     ; [1] the start bit
2$:     clra                    ; [1]
        rola                    ; [1] A = the bit
        eor     #1              ; [2]
        sta     *DDRA           ; [3] 0: drive low, 1: release
        dbnz    *bits,3$        ; [5]
        pula                    ; [2]
        rts                     ; [4]
3$:     lda     *txbit          ; [3]
4$:     dbnza   4$
        sec                     ; [1] ones follow the data: the stop bit
        ror     *shift          ; [4] C = the next bit
        nop                     ; [1]
        nop                     ; [1]
        bra     2$              ; [3]

; ---- flash: the data sheet's FLASH program operation and FLASH mass erase
; operation, step by step, in one routine. The block protect register
; must be read after PGM or ERASE is set and before HVEN. Each wait is
; counted from the step that starts it to the step that ends it.
;   tNVS    2 + 4 + 3 N_NVS + 4 + 4 + 2 + 4 = 38 cycles, 15.5 us
;   tPGS    1 + 3 + 4 + 2 + 2 + 4 + 4 + 2 = 22 cycles, 9.0 us
;           (FULL = 0, without lsra and bcc: 18 cycles, 7.3 us)
;   tPROG   84 cycles, 34.2 us a byte; the last to PGM cleared 81, 33.0 us
;           (FULL = 0, without bra: 78 cycles, 31.7 us)
;   tNVH    1 + 4 + 3 N_NVH + 4 + 4 + 2 + 4 = 28 cycles, 11.4 us
;   tMERASE 1 + 3 + 2 + 16 * 778 + 2 + 4 + 2 + 4 = 12466 cycles, 5.07 ms
;   tNVHL   19 + 3 N_NVHL = 295 cycles, 120 us
;   tRCV    2 + 4 + 3 + 4 = 13 cycles, 5.3 us
; A 64-byte row is under high voltage for 22 + 63 * 84 + 81 + 28 = 5423
; cycles, 2.21 ms (FULL = 0: 5416); tHV allows 4 ms between erases.

; Programs the row frame's flash bytes; returns A = DONE when it did,
; NOTROW when the frame leaves its row or holds no flash byte. Below $FE00
; every byte is flash; above it the vectors ($FFDC-$FFFF) are, and FLBPR
; ($FF7E) in a frame of its own. The write that selects the row goes to
; the first byte programmed.
program:
        lda     *addr+1
        and     #ROW_SIZE-1
        add     *count
        cmp     #ROW_SIZE
        bhi     9$              ; it would leave its row
        ldhx    #data
        sthx    *src
        mov     *count,*left
        ldhx    *addr
        lda     *addr
        cmp     #0xFE
        blo     8$              ; user flash
        cphx    #0xFFDC
        bhs     8$              ; the vectors
        .if     FULL
        cphx    #FLBPR
        bne     9$              ; no flash byte
        lda     *count
        dbnza   9$              ; FLBPR alone
        .else
        bra     9$
        .endif
8$:     sthx    *dst
        lda     #PGM
        bsr     flash
        lda     #DONE
        rts
9$:     lda     #NOTROW
        rts

        .if     FULL
; Erases the whole flash, the security bytes and the vectors with it.
; The write that starts it goes to the block protect register: any flash
; address does on an unlocked part, and on a part whose security check
; failed in monitor mode it must be that one.
erase:  ldhx    #FLBPR
        lda     #ERASE|MASS
        .endif

; A = PGM: programs the `left` bytes from src to dst (H:X = dst); A =
; ERASE|MASS: the mass erase (H:X = FLBPR).
flash:  sta     FLCR            ; [4] set PGM, or ERASE and MASS
        lda     FLBPR           ; [4] read the block protect register
        sta     ,x              ; [2] any data to the row, or to FLBPR
        lda     #N_NVS          ; [2]
        jsr     *dly            ;     tNVS
        lda     FLCR            ; [4]
        ora     #HVEN           ; [2]
        sta     FLCR            ; [4] set HVEN
        .if     FULL
        lsra                    ; [1] C = PGM
        bcc     2$              ; [3]
        .endif
1$:     ldhx    *src            ; [4]
        lda     ,x              ; [2]
        aix     #1              ; [2]
        sthx    *src            ; [4]
        ldhx    *dst            ; [4]
        sta     ,x              ; [2] the byte
        aix     #1              ; [2]
        sthx    *dst            ; [4]
        lda     #N_PROG         ; [2]
        jsr     *dly            ;     tPROG
        dbnz    *left,1$        ; [5]
        ldx     #N_NVH          ; [2]
        .if     FULL
        bra     3$              ; [3]
2$:     ldx     #N_MERASE       ; [2]
4$:     lda     #255            ; [2]
        jsr     *dly
        dbnzx   4$              ; [3] tMERASE
        ldx     #N_NVHL         ; [2]
        .endif
3$:     lda     FLCR            ; [4]
        and     #~(PGM|ERASE)   ; [2]
        sta     FLCR            ; [4] clear PGM or ERASE
        txa                     ; [1]
        jsr     *dly            ;     tNVH or tNVHL
        lda     FLCR            ; [4]
        and     #~HVEN          ; [2]
        sta     FLCR            ; [4] clear HVEN
        lda     #N_RCV          ; [2]
        jsr     *dly            ;     tRCV
        clra
        sta     FLCR            ; MASS off: the controller is idle
        rts

        .if     FULL
; ---- the signature: a host that finds it downloads this image
        .org    0x0200
        .ascii  "SLDR"          ; marker
        .db     0x01            ; protocol version
        .db     0x07            ; row frames, verify by CRC, 38400 baud
        .db     0xFD, 0x32      ; CRC-16 of the six bytes before
        .endif
