; Flash loader for the 68HC908GP32 that speaks the checked frames of
; docs/loader-protocol.md, run from RAM by the monitor's RUN at $00A8 (or at
; main, after its fast download: see below). It is the second RAM image of
; Fp4.SX, beside the classic loader, and speaks nothing of the classic one:
;
;   $B0 (the first byte only)  the switch to the host's fast rate, with its
;                              sync
;   $A1 hi lo n d1..dn crc     program a row; answer status and the CRC of
;                              the n bytes read back
;   $A2 hi lo 1 x crc          mass erase
;   $A4 hi lo n k s .. crc     the CRC of each of k blocks of s bytes from
;                              hi:lo on (s = 64: verify; s = 2: read)
;
; Every frame is a command, an address, a count n of 1 to 64, n bytes and
; the CRC-16 of all of them. The loader takes the whole frame into its
; buffer without echoes, checks the CRC over it (a frame followed by its own
; CRC leaves a remainder of 0), and only then acts. A frame that stops
; short, has a count of 0 or above 64, a wrong CRC or a command it does not
; know is dropped up to a silent gap and answered $5A $5A $5A; the loader
; is at 9600 baud after every refusal (a host that lost it at the fast
; rate finds it there).
;
; Where the last high voltage began, and ended, stays in dst: after a row
; frame its address plus its count, after an erase FLBPR, $FFFF before
; either. A host that lost the answer to a row reads dst with a CRC query
; and knows whether that row was programmed.
;
; The line runs at 9600 (256 bus cycles a bit) or at the fast rate the
; host chose (57600: 43 cycles, 38400: 64); the routines take their delays
; from the rate's parameters. A byte is taken once its eighth data bit is
; in, before its stop bit: back to back at 57600 that leaves the time for
; storing it and being back on the line before the next start bit. The
; next wait first sees the line released (the stop bit), then waits for a
; start bit. A break is waited out; a framing error inside a frame fails
; its CRC.
;
; The COP is cleared while the loader waits for a byte (every 2579 cycles
; at most), as it takes each byte, and before each byte it sends (not
; while a line held low inside a frame, a break, is waited out: a stop bit
; ends within a bit time); its fast download writes CONFIG1
; to disable it, which only takes when the monitor left it unwritten (it is
; off anyway in monitor mode entered with VTST). The longest stretch
; without a clear is a row: its CRC, programming and read-back CRC, about
; 14000 cycles at the standard bus and 25000 at a 7 MHz one (the waits
; grow with the bus), within the COP's 2^18 - 2^4 OSC1 cycles: 131064 bus
; cycles, 65532 with divide 1024 (not within the 4088 of COPRS).
;
; Room: the image fills the RAM, $0041-$023F. The start and the speed
; switch run from the frame buffer, which the first frame overwrites: that
; is why the switch can only be the first byte. They are the data of the
; start frame: a host that streamed the rest with the fast download RUNs
; main and sends that frame; its answer goes through the hook into init.
; The hook leads there after every start frame and after no other frame:
; the start frame's block alone ends at $0084. A host that finds the loader
; at 9600 after a refusal sends the start frame again and asks for the
; switch once more; so does a host whose sync did not come.
;
; Numbers in brackets are bus cycles. A wait of `lda *p` and `dbnza`
; costs 3 + 3n cycles.

        .module checked
        .area   CHECKED (ABS)

; ---- the chip
        .include "gp32.inc"

; ---- the protocol
CMD_ROW     = 0xA1
CMD_ERASE   = 0xA2
CMD_CRCS    = 0xA4
CMD_SPEED   = 0xB0
DONE        = 0xA5
DAMAGED     = 0x5A
NOTROW      = 0x3C
SYNC        = 0x55
ROW_SIZE    = 64
SYNC_WAIT   = 95        ; gap passes of 2579 cycles: 245005 cycles, 99.7 ms
GAP         = 4         ; the gap: passes of 2579 cycles, 10316 cycles, 4.2 ms
STARTED     = 0x0084    ; where the start frame's block ends, and no other
                        ;   frame's: 61 bytes from trate

; ---- flash timing: the counts of the flash routine's waits, as the host
; computes them for the standard bus, 2.4576 MHz (see the routine and the
; delay places); for another bus the host puts its own in their places.
N_NVS    = 6            ; tNVS  >= 10 us
N_PROG   = 22           ; tPROG 30 to 40 us
N_NVH    = 2            ; tNVH  >=  5 us
N_NVHL   = 88           ; tNVHL >= 100 us
N_MERASE = 14           ; tMERASE >= 4 ms

; ---- the frame buffer, $0041-$0086 ($0040 is left to the monitor, which
; keeps its security flag there): command, address high and low, count,
; up to 64 bytes and the CRC.
cmd     = 0x0041
addr    = 0x0042
count   = 0x0044
data    = 0x0045

; ---- the line's parameters, downloaded with the values for 9600 baud,
; 256 cycles a bit (see rxs and tx), at the top of the page under the
; stack.
rxfirst = 0x00E8        ; start edge seen to the middle of bit 0
rxbit   = 0x00E9        ; one bit of the receive loop
txturn  = 0x00EA        ; idle line before a start bit
txbit   = 0x00EB        ; one bit of the send loop
t9600   = 0x00EC        ; the same four for 9600, for the way back

; ---- below the stack, not downloaded: $00F0-$00FF is the monitor's stack
; with the register frame that the host writes before RUN. Once it runs, the
; loader keeps its stack from $00FF down (six bytes deep at most, down to
; $00FA) and these below it.
crch    = 0x00F0        ; the CRC being computed
crcl    = 0x00F1
ct      = 0x00F2        ; a byte of its step
dst     = 0x00F3        ; the programming's next flash byte (2; see above)
shift   = 0x00F5        ; the byte on the line, bit by bit
bits    = 0x00F6        ; bits of it still to send
left    = 0x00F7        ; a loop's bytes still to go
gh      = 0x00F8        ; the gap's passes still to go (the blocks of a
gl      = 0x00F9        ;   CRC query), and of its inner loop

; ---- in the frame buffer: the fast rate's parameters, the start and the
; speed switch, as the data of the start frame, a CRC query of its 61 bytes
; from trate on, which the host sends once main runs (its CRC, at
; $0085-$0086, the host computes). Its block ends at $0084, where no other
; frame's does: its answer ends in the start-up (see hook).
        .org    0x0041
        .db     CMD_CRCS
        .dw     trate
        .db     ROW_SIZE
        .db     1, STARTED-0x47 ; one block: the parameters and the code
; The line's parameters at the fast rate, in the order of rxfirst to txbit:
; the host puts in those of the rate it asks for (a bit of 16 + 3 rxbit
; cycles). As assembled: 38400 baud, 64 cycles a bit.
trate:  .db     7, 16, 50, 13
; From the hook (main's stack is empty then) or from start. Once: the
; start frames that follow lead into resume, which keeps dst. The I bit is
; set there whatever CCR the monitor's RUN stacked: the programming walks
; the stack pointer through the frame's data, where an interrupt would
; stack over it (and its vector is in the flash). Every frame that
; programs comes after this (a host sends the start frame first).
init:   ldhx    #0xFFFF         ; no high voltage yet
        sthx    *dst
        mov     #resume,*start+1
resume: sei
        rsp                     ; own stack from $00FF, where the monitor's was
        clrh
        bclr    #0,*PTA         ; output latch 0: DDRA bit 0 now pulls low
        bclr    #0,*DDRA        ; line released: the pull-up holds it high
        jsr     *rxw            ; [4] from its return to take's release
        cbeqa   #CMD_SPEED,speed ; [4] read: 4 + 3 + 23 = 30 cycles
        jmp     first           ; [3] (see main)

; $B0 as the first byte: answered at the loader's rate, then at most 100 ms
; for the sync byte at the fast rate, answered there. On any other byte, or
; none, the loader goes back to 9600, says nothing and waits in main: the
; host sends the start frame again, with the parameters of another rate or
; of the same.
speed:  lda     #DONE
        jsr     tx3
        ldx     #4              ; H is 0
2$:     lda     *trate-1,x
        sta     rxfirst-1,x
        dbnzx   2$
        mov     #SYNC_WAIT,*gh
        clr     *gl
        jsr     *rxlim          ; C set: a byte
        bcc     3$
        cbeqa   #SYNC,4$
3$:     jmp     *back
4$:     jmp     *erased         ; answered $A5 three times at the fast rate
        .db     0, 0, 0, 0, 0, 0 ; free, up to the frame's CRC

; A damaged frame: bytes are taken and dropped until the line has been
; silent for a gap, then it is refused: answered $5A three times, after
; which the loader listens at 9600 (H is 0). Whatever the host sent at
; 38400 that did not come through, it finds the loader at 9600. The end
; of an erase is answered done three times (tx keeps A), and main goes
; on. Page 0 is full from here to the stack.
        .org    0x0089          ; $0087-$0088 free: the fast download's
                                ;   check bytes go there
drop:   brclr   #0,*PTA,drop
        jsr     *rxg
        bcs     drop
refuse: lda     #DAMAGED
        .db     0x65            ; cphx #: skips the next two bytes
erased: lda     #DONE
        jsr     tx3
        cbeqa   #DONE,main
back:   ldx     #4
1$:     lda     t9600-1,x
        sta     rxfirst-1,x
        dbnzx   1$              ; H:X = 0: on into main

; The hook, where the answer of a row or a CRC query ends, with H:X past
; its last block: into the start-up after the start frame, whose block
; alone ends at $0084, into main after any other.
hook:   cphx    #STARTED        ; [3]
        bne     main            ; [3]

; ---- entry, where the monitor's RUN starts the loader
        .org    0x00A8
start:  jmp     *init           ; [3] resume, once init ran

; Receives a byte into A (H:X kept) with no time limit; returns C set.
; First waits for the line to be released, then for the start bit's
; falling edge (seen 0 to 8 cycles after it), clearing the COP meanwhile.
rxw:    sta     COPCTL          ; [4]
        brclr   #0,*PTA,rxw     ; [5] a stop bit, a break: wait
1$:     sta     COPCTL          ; [4] any data clears the COP
        brset   #0,*PTA,1$      ; [5] the start bit's falling edge
; Samples the eight data bits, least significant first, and returns them
; in A with C set after the last one (the stop bit is not waited for); H:X
; kept. It clears the COP and the gap's inner count as it takes the byte.
; From the start bit's edge seen (0 to 8 cycles late in rxw, 0 to 9 in
; rxlim, 4.5 on average):
;   first sample   23 + 3 rxfirst + 3 rxbit
;                  9600:  23 + 117 + 240 = 380 (the middle: 384 - 4.5)
;                  38400: 23 + 21 + 48 = 92 (96 - 4.5)
;                  57600: 23 + 6 + 27 = 56, 31 to 52 % into the first
;                  data bit of a host at 57600 (42.7 cycles), 37 to 58 %
;                  into the last (the loader's bit is 43), at least 5.4 us
;                  after its edge: as late as the count byte allows (see
;                  take)
;   each next      16 + 3 rxbit: 9600 256, 38400 64, 57600 43
;   return         14 after the last sample
rxs:    mov     #0x80,*shift    ; [4] a marker bit, out after eight bits
        sta     COPCTL          ; [4] any data clears the COP
        clr     *gl             ; [3] 256 passes in the next gap's first
        lda     *rxfirst        ; [3]
2$:     dbnza   2$
3$:     lda     *rxbit          ; [3]
4$:     dbnza   4$
        nop                     ; [1]
        brset   #0,*PTA,5$      ; [5] C = the line
5$:     ror     *shift          ; [4] C = the marker once all are in
        bcc     3$              ; [3]
        lda     *shift          ; [3]
        rts                     ; [4] C set

; Receives the next byte of a frame once the line has been seen released
; (the stop bit of the byte before): waits at most one gap for a start
; bit. C set: a byte in A; C clear: the gap passed. The line is read every
; 10 cycles (once 9) in every pass, those that clear the COP and count the
; passes too, so that a start bit is seen 0 to 9 cycles late whenever it
; comes. The gap, from the release seen: 4 + 256 * 10 + 19 + 3 * 2579 =
; 10320 cycles, 4.2 ms at any rate (rxs clears gl).
rxg:    mov     #GAP,*gh        ; [4]
rxlim:  brclr   #0,*PTA,rxs     ; [5] the start bit
        dbnz    *gl,rxlim       ; [5]
        brclr   #0,*PTA,rxs     ; [5]
        sta     COPCTL          ; [4]
        brclr   #0,*PTA,rxs     ; [5]
        dbnz    *gh,rxlim       ; [5]
        clc
        rts

; The line's parameters (see above), for 9600 baud, and a copy of them
; for the way back; the stack's page follows.
        .org    rxfirst
        .db     39, 80, 242, 77 ; rxfirst to txbit: 9600 baud
        .db     39, 80, 242, 77 ; t9600

; ---- frames. From a command byte's return to the release read in take:
; 3 + 3 + 4 + 4 + 4 + 5 = 23 cycles; from the count's 46 (see there).
        .org    0x0100
main:   jsr     *rxw
first:  sta     *cmd            ; [3]
        ldhx    #addr           ; [3]
        mov     #3,*left        ; [4]
        bsr     head            ; [4] the rest of the frame
        bcc     1$              ; short: refused after the next gap
        txa                     ; the frame's length
        sub     #cmd
        sta     *left
        ldx     #cmd            ; H is 0
        jsr     crc             ; A = the remainder's high byte
        ora     *crcl
        bne     1$
        lda     *cmd
        cbeqa   #CMD_ROW,row
        cbeqa   #CMD_ERASE,wipe
        cbeqa   #CMD_CRCS,crcs
1$:     jmp     *drop           ; damaged, or a command it does not know:
                                ;   the rest is dropped up to a gap

; Takes the address and the count (`left` is 3), then the count's bytes
; and the CRC, into H:X on; C clear when the gap passed first (a frame
; that stops short in its head fails the next take too) or the count is
; 0 or above 64.
head:   bsr     take            ; [4]
        deca                    ; [1]
        cmp     #ROW_SIZE       ; [2]
        bhs     tret            ; [3] C clear
        add     #3              ; [2] its bytes and the CRC
        sta     *left           ; [3]
; Takes `left` bytes of a frame into H:X on (see rxg). The line must be
; seen released before the next start bit. From the last sample of a
; byte to that read: 14 + 3 + 2 + 2 + 5 + 5 = 31 cycles between two bytes,
; 31 + 4 + 1 + 2 + 3 + 2 + 3 = 46 after the count. At 57600 the count's
; is at most 9 + 56 + 7 * 43 + 46 = 412 cycles after its start edge,
; before the next start bit from a host 3 % fast (413.9). Executed on the
; CPU-level target, a host from 3.4 % fast to 4.6 % slow against 57600 is
; taken. At 38400 it is at most 9 + 92 + 7 * 64 + 46 = 595, before 627
; from a host 2 % fast.
take:   brclr   #0,*PTA,take    ; [5] released
        jsr     *rxg            ; [4]
        bcc     tret            ; [3]
        sta     ,x              ; [2]
        aix     #1              ; [2]
        dbnz    *left,take      ; [5]
tret:   rts                     ; [4]

; $A2: the whole flash, the security bytes and the vectors with it. The
; write that starts it goes to the block protect register: any flash
; address does on an unlocked part, and on a part whose security check
; failed in monitor mode it must be that one.
wipe:   ldhx    #FLBPR
        lda     #ERASE|MASS
        jsr     flash
        jmp     *erased

; $A1: programmed when it is one row's flash, then answered with the CRC
; of its bytes read back. Below $FE00 every byte from $8000 on is flash;
; above it the vectors ($FFDC-$FFFF) are, and FLBPR ($FF7E) in a frame of
; its own. The write that selects the row goes to the frame's first byte.
row:    lda     *addr+1
        and     #ROW_SIZE-1
        add     *count
        cmp     #ROW_SIZE
        bhi     9$              ; it would leave its row
        ldhx    *addr           ; N: bit 15
        bpl     9$              ; below $8000
        cphx    #0xFE00
        blo     8$              ; user flash
        cphx    #0xFFDC
        bhs     8$              ; the vectors
        cphx    #FLBPR
        bne     9$              ; no flash byte
        lda     *count
        dbnza   9$              ; FLBPR alone
8$:     mov     *count,*left
        lda     #PGM
        bsr     flash
        lda     #DONE
        .db     0x65            ; cphx #: skips the next two bytes
9$:     lda     #NOTROW
        mov     #1,*data        ; the answer: one block, the frame's bytes
        mov     *count,*data+1
        .db     0x65            ; cphx #: skips the next two bytes
; $A4: done, then the CRC of each of k blocks of s bytes from the address.
; Bytes of the frame past k and s are not used: a host may fill them.
crcs:   lda     #DONE
answer: bsr     tx
        mov     *data,*gh
        ldhx    *addr
1$:     mov     *data+1,*left
        bsr     crc             ; A = its high byte
        bsr     tx              ; high byte first; tx keeps H:X
        lda     *crcl
        bsr     tx
        dbnz    *gh,1$
        jmp     *hook           ; [3] into main, or after the start frame
                                ;   into the start-up

; The CRC-16/CCITT-FALSE of the `left` bytes from H:X on (0: 256) into
; crch:crcl; H:X ends past them; returns A = the high byte. A byte at a
; time, with x = the high byte ^ the data byte, x ^= x >> 4:
;   high = low ^ (x << 4) ^ (x >> 3),   low = (x << 5) ^ x,
; the products of x << 5 from mul: 63 cycles a byte.
crc:    lda     #0xFF
        sta     *crch
        sta     *crcl
1$:     lda     ,x              ; [2]
        aix     #1              ; [2]
        pshx                    ; [2]
        eor     *crch           ; [3]
        sta     *ct             ; [3]
        nsa                     ; [3]
        and     #0x0F           ; [2]
        eor     *ct             ; [3]
        sta     *ct             ; [3] x
        nsa                     ; [3]
        and     #0xF0           ; [2] x << 4
        eor     *crcl           ; [3]
        sta     *crch           ; [3]
        lda     *ct             ; [3]
        ldx     #32             ; [2]
        mul                     ; [5] X = x >> 3, A = x << 5
        eor     *ct             ; [3]
        sta     *crcl           ; [3]
        txa                     ; [1]
        eor     *crch           ; [3]
        sta     *crch           ; [3]
        pulx                    ; [2]
        dbnz    *left,1$        ; [5]
        rts

; Sends A three times.
tx3:    bsr     tx
        bsr     tx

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
; counted from the step that starts it to the step that ends it; the
; counts are the host's for its bus (see the delay places below), the
; figures here at 2.4576 cycles a microsecond:
;   tNVS    4 + 2 + 3 N_NVS + 4 = 10 + 3 N_NVS
;   tPGS    2 + 3 + 3 + 2 + 4 + 3 * 9 + 2 + 2 = 45 cycles, 18.3 us
;           (the wait's count is PGM|HVEN, 9)
;   tPROG   2 + 4 + 2 + 5 + 3 N_PROG + 2 + 2 = 17 + 3 N_PROG a byte; the
;           last to PGM cleared 2 + 4 + 2 + 5 + 3 N_PROG + 2 + 2 + 4
;           = 21 + 3 N_PROG
;   tNVH    1 + 2 + 1 + 3 N_NVH + 1 + 4 = 9 + 3 N_NVH
;   tMERASE 2 + 3 + 2 + 772 N_MERASE + 2 + 3 + 2 + 4 = 18 + 772 N_MERASE
;   tNVHL   9 + 3 N_NVHL, as tNVH
;   tRCV    the return and the caller's next two instructions, 9 cycles
;           or more
; tHV, a 64-byte row under high voltage, must stay within 4 ms between
; erases. Clearing ERASE clears MASS with it; clearing HVEN ends with the
; controller idle.

; A = PGM: programs the `left` bytes from data on to H:X on, H:X being the
; first of them; A = ERASE|MASS: the mass erase (H:X = FLBPR). The bytes
; are taken with pula, the stack pointer walking the frame's data; the
; stack is set back under flash's return address before the next call.
flash:  sta     FLCR            ; [4] set PGM, or ERASE and MASS
        ora     #HVEN           ; [2] the same with HVEN, for later
        cmp     FLBPR           ; [4] read the block protect register
        sta     ,x              ; [2] any data to the row, or to FLBPR
        sthx    *dst            ; [4]
p_nvs:  ldx     #N_NVS          ; [2]
nvs:    dbnzx   nvs             ;     tNVS
        sta     FLCR            ; [4] set HVEN
        bit     #PGM            ; [2]
        bne     pgm             ; [3]
p_mers: ldx     #N_MERASE       ; [2]
mers:   clra                    ; [1]
1$:     dbnza   1$              ;     768
        dbnzx   mers            ; [3] tMERASE
p_nvhl: ldx     #N_NVHL         ; [2]
        bra     hvoff           ; [3]
pgm:    ldhx    #data           ; [3]
        txs                     ; [2] the stack pointer under the data
        ldhx    *dst            ; [4]
prog:   dbnza   prog            ;     tPGS, then tPROG
        pula                    ; [2]
        sta     ,x              ; [2] the byte
        aix     #1              ; [2]
        sthx    *dst            ; [4]
p_prog: lda     #N_PROG         ; [2]
        dbnz    *left,prog      ; [5]
last:   dbnza   last            ;     the last byte's tPROG
p_nvh:  ldx     #N_NVH          ; [2]
hvoff:  lda     #HVEN           ; [2]
        sta     FLCR            ; [4] clear PGM, or ERASE and MASS
        rsp                     ; [1]
        ais     #-2             ; [2] the stack back under the return address
        txa                     ; [1]
1$:     dbnza   1$              ;     tNVH or tNVHL
        clra                    ; [1]
        sta     FLCR            ; [4] clear HVEN: the controller is idle
        rts                     ; [4]

; ---- the signature: a host that finds it downloads this image
        .org    0x0238
        .ascii  "SLDR"          ; marker
        .db     0x02            ; protocol version
        .db     0x5F            ; row frames, CRC queries, the speed switch,
                                ;   a fast download that takes a rate and
                                ;   keeps its first sum modulo 256, a start
                                ;   frame that leads into the start-up after
                                ;   any frame
        .db     0x73, 0x9C      ; CRC-16 of the six bytes before

; ---- the delay places, for the host (not downloaded): for each wait the
; time it makes, the RAM address of its count, the fixed cycles and the
; cycles a count (docs/loader-protocol.md). A place of 0: a wait with no
; count, fixed cycles alone.
        .org    DELAYS
        .db     T_NVS
        .dw     p_nvs+1, 10, 3
        .db     T_PGS
        .dw     0, 45, 0
        .db     T_PROG
        .dw     p_prog+1, 17, 3
        .db     T_PROG_LAST
        .dw     p_prog+1, 21, 3
        .db     T_NVH
        .dw     p_nvh+1, 9, 3
        .db     T_NVHL
        .dw     p_nvhl+1, 9, 3
        .db     T_MERASE
        .dw     p_mers+1, 18, 772
        .db     T_RCV
        .dw     0, 9, 0
