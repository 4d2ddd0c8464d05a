/*
 * Builds the serial layer's error with its message composed at construction; only the two-argument
 * form records a system number and takes this thread's setting refusal.
 */
#include "serial/EComPort.h"

#include "serial/porterrors.h"

EComPort::EComPort(int portErrorCode)
    : Exception(ComposePortErrorMessage(portErrorCode)),
      SystemErrorCode(-1),
      PortErrorCode(portErrorCode) {}

EComPort::EComPort(int portErrorCode, int systemErrorCode)
    : Exception(ComposePortErrorMessage(portErrorCode, systemErrorCode)),
      SystemErrorCode(systemErrorCode),
      PortErrorCode(portErrorCode),
      Refusal(serial::TakeSettingRefusal(systemErrorCode)) {}
