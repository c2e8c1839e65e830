// A UART: status, transmit data, control and receive data registers; what the program sends goes
// out through the virtual register "SOUT" one transmit time later, and a character written to
// "SIN" arrives in the receive register and raises the receive interrupt.
#include <cstdint>

#include "PeripheralMap.h"
#include "simulator/AgsiInterface.h"

using namespace uart;

namespace {
uint32_t g_sin = 0xFFFFFFFFu, g_sout = 0xFFFFFFFFu, g_timer = 0xFFFFFFFFu;
uint32_t g_pending;        // the character being sent
uint32_t g_acknowledged;   // receive interrupts the program has returned from
uint32_t g_updates;        // calls of the dialog's update function

uint32_t Read(uint32_t address) {
    uint32_t v = 0;
    AgsiReadSFR(address, &v, 0xFFFFFFFFu);
    return v;
}

void SetStatus(uint32_t set, uint32_t clear) { AgsiWriteSFR(kStatus, (Read(kStatus) & ~clear) | set, 0xFFFFFFFFu); }

void OnAcknowledge(uint32_t) { ++g_acknowledged; }

void Interrupt() {
#if defined(TAVRIK_UART_EDITION1)
    AgsiTriggerInterrupt(kException);
#else
    AgsiTriggerInterrupt(kException, &OnAcknowledge);
#endif
}

void OnTransmitted() {
    // The character is read when it leaves: a write watch may run before the value is stored.
    g_pending = Read(kData) & 0xFF;
    AgsiWriteVTR(g_sout, g_pending);
    SetStatus(kTxEmpty, 0);
    if (Read(kCtrl) & kTxInterrupt) Interrupt();
}

// The program writes the transmit register.
void OnData(uint32_t, uint32_t, uint32_t, uint32_t) {
    if (!(Read(kCtrl) & kEnable)) return;
    SetStatus(0, kTxEmpty);
    AgsiSetTimer(g_timer, kTransmitCycles);
}

// The program reads the receive register.
void OnReceived(uint32_t, uint32_t, uint32_t, uint32_t) { SetStatus(0, kRxFull); }

// The host writes a character to "SIN".
void OnInput() {
    uint32_t c = 0;
    AgsiReadVTR(g_sin, &c);
    AgsiWriteSFR(kRxData, c & 0xFF, 0xFFFFFFFFu);
    SetStatus(kRxFull, 0);
    if ((Read(kCtrl) & (kEnable | kRxInterrupt)) == (kEnable | kRxInterrupt)) Interrupt();
}

void OnUpdate() { ++g_updates; }

PERIDIALOGDESC g_dialog = {{0, 0, 0, 0, 0, 0, 0}, &OnUpdate};
PERIMENUITEM g_item = {1, 0, 0, 0, 0, &g_dialog};

void Start(const PERIPHSTARTUP* startup) {
    AgsiDefineSFR("UART_STATUS", kStatus, 4, kTxEmpty);
    AgsiDefineSFR("UART_DATA", kData, 4, 0);
    AgsiDefineSFR("UART_CTRL", kCtrl, 4, 0);
    AgsiDefineSFR("UART_RXDATA", kRxData, 4, 0);
    AgsiWriteSFR(kStatus, kTxEmpty, 0xFFFFFFFFu);  // edition 1 defines every SFR as 0
    AgsiSetWatchOnMemory(kData, kData, &OnData, AGSI_WATCH_WRITE);
    AgsiSetWatchOnMemory(kRxData, kRxData, &OnReceived, AGSI_WATCH_READ);
    g_sin = AgsiDefineVTR("SIN", 2, 0);
    g_sout = AgsiDefineVTR("SOUT", 2, 0);
    AgsiSetWatchOnVTR(g_sin, &OnInput, AGSI_WATCH_WRITE);
    g_timer = AgsiCreateTimer(&OnTransmitted);
    AgsiDefineMenuItem(&g_item);
    AgsiMessage("UART ready (%s)\n", startup && startup->argument ? startup->argument : "");
}

void Reset() {
    AgsiWriteSFR(kStatus, kTxEmpty, 0xFFFFFFFFu);
    AgsiWriteSFR(kCtrl, 0, 0xFFFFFFFFu);
    AgsiMessage("UART reset\n");
}
}  // namespace

extern "C" __attribute__((visibility("default"))) uint32_t AgsiEntry(uint32_t code, void* argument) {
    if (code == AGSI_ENTRY_START) Start(static_cast<const PERIPHSTARTUP*>(argument));
    if (code == AGSI_ENTRY_RESET) Reset();
    return 1;
}

// For tests that look inside the library.
extern "C" __attribute__((visibility("default"))) uint32_t TvkUartAcknowledged() { return g_acknowledged; }
extern "C" __attribute__((visibility("default"))) uint32_t TvkUartUpdates() { return g_updates; }
