// The settings objects: each setter stores a changed value and calls its apply step on the
// component, which reaches the device only while the port is open and not loading.
#include "serial/CPort.h"

void TComBuffer::SetInputSize(int value) {
  if (value == InputSize_) return;
  // Positive odd sizes are lowered to even, so 1025 stores 1024; zero and negative values are
  // stored as given. The equality test above compares the unrounded value, so asking for 1025
  // while 1024 is stored still runs ApplyQueueSizes.
  InputSize_ = (value > 0 && value % 2 == 1) ? value - 1 : value;
  // When ApplyQueueSizes raises EComPort, the new size stays stored.
  ComPort->ApplyQueueSizes();
}

void TComBuffer::SetOutputSize(int value) {
  if (value == OutputSize_) return;
  OutputSize_ = (value > 0 && value % 2 == 1) ? value - 1 : value;
  ComPort->ApplyQueueSizes();
}

// Copies the sizes only: ComPort is kept, so this object stays bound to its own component. The
// caller runs the single apply step afterwards.
void TComBuffer::Assign(const TComBuffer& source) {
  InputSize_ = source.InputSize_;
  OutputSize_ = source.OutputSize_;
}

void TComParity::SetBits(TParityBits value) {
  if (value == Bits_) return;
  Bits_ = value;
  // Parity is a line setting, so between BeginUpdate and EndUpdate the component holds this back
  // until the outermost EndUpdate.
  ComPort->ApplyLineSettings();
}

void TComParity::SetCheck(bool value) {
  if (value == Check_) return;
  Check_ = value;
  ComPort->ApplyLineSettings();
}

void TComParity::SetReplace(bool value) {
  if (value == Replace_) return;
  Replace_ = value;
  ComPort->ApplyLineSettings();
}

void TComParity::SetReplaceChar(unsigned char value) {
  if (value == ReplaceChar_) return;
  ReplaceChar_ = value;
  ComPort->ApplyLineSettings();
}

void TComParity::Assign(const TComParity& source) {
  Bits_ = source.Bits_;
  Check_ = source.Check_;
  Replace_ = source.Replace_;
  ReplaceChar_ = source.ReplaceChar_;
}

// Shared by the five timeout setters. An unchanged value returns without touching the device;
// otherwise the value is stored before ApplyTimeoutSettings, so it stays stored if that step
// raises.
void TComTimeouts::Change(int& field, int value) {
  if (value == field) return;
  field = value;
  ComPort->ApplyTimeoutSettings();
}

void TComTimeouts::SetReadInterval(int value) { Change(ReadInterval_, value); }
void TComTimeouts::SetReadTotalMultiplier(int value) { Change(ReadTotalMultiplier_, value); }
void TComTimeouts::SetReadTotalConstant(int value) { Change(ReadTotalConstant_, value); }
void TComTimeouts::SetWriteTotalMultiplier(int value) { Change(WriteTotalMultiplier_, value); }
void TComTimeouts::SetWriteTotalConstant(int value) { Change(WriteTotalConstant_, value); }

void TComTimeouts::Assign(const TComTimeouts& source) {
  ReadInterval_ = source.ReadInterval_;
  ReadTotalMultiplier_ = source.ReadTotalMultiplier_;
  ReadTotalConstant_ = source.ReadTotalConstant_;
  WriteTotalMultiplier_ = source.WriteTotalMultiplier_;
  WriteTotalConstant_ = source.WriteTotalConstant_;
}

template <typename T>
void TComFlowControl::Change(T& field, T value) {
  // The same store-then-apply rule for every flow field, whether bool, enum or character.
  if (value == field) return;
  field = value;
  ComPort->ApplyLineSettings();
}

void TComFlowControl::SetOutCTSFlow(bool value) { Change(OutCTSFlow_, value); }
void TComFlowControl::SetOutDSRFlow(bool value) { Change(OutDSRFlow_, value); }
void TComFlowControl::SetControlDTR(TDTRFlowControl value) { Change(ControlDTR_, value); }
void TComFlowControl::SetControlRTS(TRTSFlowControl value) { Change(ControlRTS_, value); }
void TComFlowControl::SetXonXoffOut(bool value) { Change(XonXoffOut_, value); }
void TComFlowControl::SetXonXoffIn(bool value) { Change(XonXoffIn_, value); }
void TComFlowControl::SetDSRSensitivity(bool value) { Change(DSRSensitivity_, value); }
void TComFlowControl::SetTxContinueOnXoff(bool value) { Change(TxContinueOnXoff_, value); }
void TComFlowControl::SetXonChar(unsigned char value) { Change(XonChar_, value); }
void TComFlowControl::SetXoffChar(unsigned char value) { Change(XoffChar_, value); }

TFlowControl TComFlowControl::FlowControl() const {
  // The three named modes are tested in this order on RTS control, CTS flow and both Xon/Xoff
  // flags only. DTR, DSR flow, sensitivity and the Xon/Xoff characters never change the result.
  // For example, RTS handshake with CTS flow but XonXoffIn set gives fcCustom.
  if (ControlRTS_ == rtsHandshake && OutCTSFlow_ && !XonXoffIn_ && !XonXoffOut_) return fcHardware;
  if (ControlRTS_ == rtsDisable && !OutCTSFlow_ && XonXoffIn_ && XonXoffOut_) return fcSoftware;
  if (ControlRTS_ == rtsDisable && !OutCTSFlow_ && !XonXoffIn_ && !XonXoffOut_) return fcNone;
  return fcCustom;
}

void TComFlowControl::SetFlowControl(TFlowControl value) {
  // There is no equality test here, so ApplyLineSettings runs even for fcCustom or for the mode
  // already in effect.
  if (value != fcCustom) {
    // The four fields are cleared first, so fcNone needs no branch and each mode sets only what it
    // needs. Reading FlowControl() afterwards returns the mode just set.
    ControlRTS_ = rtsDisable;
    OutCTSFlow_ = false;
    XonXoffIn_ = false;
    XonXoffOut_ = false;
    if (value == fcHardware) {
      ControlRTS_ = rtsHandshake;
      OutCTSFlow_ = true;
    } else if (value == fcSoftware) {
      XonXoffIn_ = true;
      XonXoffOut_ = true;
    }
  }
  ComPort->ApplyLineSettings();
}

// Copies all ten fields without applying them, like the other Assign methods.
void TComFlowControl::Assign(const TComFlowControl& source) {
  OutCTSFlow_ = source.OutCTSFlow_;
  OutDSRFlow_ = source.OutDSRFlow_;
  ControlDTR_ = source.ControlDTR_;
  ControlRTS_ = source.ControlRTS_;
  XonXoffOut_ = source.XonXoffOut_;
  XonXoffIn_ = source.XonXoffIn_;
  DSRSensitivity_ = source.DSRSensitivity_;
  TxContinueOnXoff_ = source.TxContinueOnXoff_;
  XonChar_ = source.XonChar_;
  XoffChar_ = source.XoffChar_;
}
