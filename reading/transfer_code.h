// What a bill's transfer code (an EPC QR code, "GiroCode") says, as one sentence to hear: whom
// to pay, the IBAN to write down, the amount and the purpose.
#pragma once

#include <QString>

// "Überweisungscode: an NAME, IBAN DE89 3704 0044 0532 0130 00, 1.234,56 Euro, Verwendungszweck
// TEXT." for a transfer block's payload (common/epc_payload.h): the IBAN in groups of four, the
// amount in German form, the remittance text or else the creditor reference. A part the code
// lacks is left out with its comma; an invalid payload gives an empty string.
QString TransferSentence(const QString& payload);
