#pragma once
// EComPort: the one error class of the serial layer.
//
// It carries a message number (1 to 23, see serial/porterrors.h) and, for a failed platform call,
// the system's error number (errno on Linux), -1 when the failure is not a platform call's. The
// message is composed once, when the error is built: the table text alone, or the table text
// followed by the suffix " (win error code: %d)" formatted with the error number. An error with a
// system number also takes the setting refusal that the failing call of this thread left.
#include "serial/netplatform.h"
#include "support/exceptions.h"

class EComPort : public Exception {
 public:
  // Code only: SystemErrorCode is -1 and the message is the table text alone.
  explicit EComPort(int portErrorCode);
  // Code and system error number: the message carries the suffix with the number.
  EComPort(int portErrorCode, int systemErrorCode);

  int SystemErrorCode;
  int PortErrorCode;
  // For a setting that a network adapter kept at another value: which one, asked and got
  // (serial/netplatform.h). Empty otherwise.
  serial::TSettingRefusal Refusal;
};
