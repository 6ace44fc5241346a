; Cross-check: STOP clears I and halts the core (a program of its own, as it
; ends the run).
        .include "window.inc"

        .org    0x8000
start:  sei
        lda     #0x42
        stop
done:   bra     done

        .org    0xFFFC
        .dw     start
        .dw     start
