/* A small program for the 68HC908GP32: counts on port B. */
#include <stdint.h>

#define PTB  (*(volatile uint8_t *)0x0001)
#define DDRB (*(volatile uint8_t *)0x0005)
#define CONFIG1 (*(volatile uint8_t *)0x001F)

static const char message[] = "hello, flash";
static uint8_t counter = 3;

static void delay(uint16_t n)
{
    while (n--)
        ;
}

void main(void)
{
    uint8_t i = 0;
    CONFIG1 = 0x01;
    DDRB = 0xFF;
    for (;;) {
        PTB = (uint8_t)(message[i % (sizeof message - 1)] + counter);
        ++i;
        delay(1000);
    }
}
