// The component against the recording fake: which device calls each setting and operation
// causes, the line record field by field, and the failure codes. No watch thread here (Events is
// empty); the thread is covered in comthread_threads_test.cpp.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "serial/CPort.h"
#include "support/mainthread.h"
#include "tests/doubles/fakeplatform.h"

namespace {

using serial::FakePlatform;
using Names = std::vector<std::string>;

const Names kOpenCalls = {"Open",           "SetupQueues",    "SetLineSettings", "SetTimeouts",
                          "GetModemStatus", "GetModemStatus", "GetModemStatus"};

// Each test gets a fresh fake and a component bound to it. Members are destroyed in reverse order
// of declaration, so the fake outlives the port, and the port's destructor can still reach the
// fake when it closes an open device.
struct FakePort : ::testing::Test {
  FakePlatform fake;
  TComPort port{&fake};

  // Events are emptied before opening so no watch thread starts. The recorded calls are then
  // cleared so the assertions that follow see only the calls caused by the test's own next step.
  void OpenQuietly() {
    port.SetEvents({});
    port.OpenPort();
    fake.ClearCalls();
  }
  // Scans every recorded call and keeps the last line record sent. If no SetLineSettings call was
  // recorded, the result is a default-constructed DCB.
  serial::DCB LastDcb() {
    serial::DCB dcb;
    for (const auto& c : fake.Calls()) {
      if (c.Name == "SetLineSettings") dcb = c.Dcb;
    }
    return dcb;
  }
};

// Construction alone makes no device call. The ten default events give the mask 0x05FF, and a read
// interval of -1 is the stored default.
TEST_F(FakePort, NewComponentHasTheConstructionValues) {
  EXPECT_FALSE(port.Connected());
  EXPECT_EQ(port.BaudRate(), br9600);
  EXPECT_EQ(port.CustomBaudRate(), 9600);
  EXPECT_EQ(port.Port(), "COM1");
  EXPECT_EQ(port.DataBits(), dbEight);
  EXPECT_EQ(port.StopBits(), sbOneStopBit);
  EXPECT_EQ(port.Parity().Bits(), prNone);
  EXPECT_EQ(port.Events(), kAllComEvents);
  EXPECT_EQ(EventsToMask(port.Events()), 0x05FFu);
  EXPECT_EQ(port.SyncMethod(), smThreadSync);
  EXPECT_EQ(port.Buffer().InputSize(), 1024);
  EXPECT_EQ(port.Buffer().OutputSize(), 1024);
  EXPECT_EQ(port.Timeouts().ReadInterval(), -1);
  EXPECT_EQ(port.Timeouts().ReadTotalMultiplier(), 0);
  EXPECT_EQ(port.Timeouts().ReadTotalConstant(), 0);
  EXPECT_EQ(port.Timeouts().WriteTotalMultiplier(), 100);
  EXPECT_EQ(port.Timeouts().WriteTotalConstant(), 1000);
  EXPECT_EQ(port.FlowControl().FlowControl(), fcNone);
  EXPECT_EQ(port.DeviceHandle(), serial::kNoHandle);
  EXPECT_TRUE(port.ReportCountOnly());
  EXPECT_TRUE(fake.Calls().empty());
}

// The first line record is built from construction values. XonLim and XoffLim of 256 are a quarter
// of the 1024-byte input queue. The read interval of -1 is sent as the unsigned 32-bit value
// 4294967295.
TEST_F(FakePort, OpenPortConfiguresInOrderAndSendsTheInitialLineRecord) {
  port.SetEvents({});
  port.OpenPort();
  EXPECT_EQ(fake.CallNames(), kOpenCalls);
  const auto calls = fake.Calls();
  EXPECT_EQ(calls[0].Text, "COM1");
  // Fields A and B of the queue call carry the input size and the output size.
  EXPECT_EQ(calls[1].A, 1024);
  EXPECT_EQ(calls[1].B, 1024);
  serial::DCB expected;
  expected.DCBlength = 28;
  expected.BaudRate = 9600;
  expected.fBinary = true;
  expected.XonLim = 256;
  expected.XoffLim = 256;
  expected.ByteSize = 8;
  expected.XonChar = 17;
  expected.XoffChar = 19;
  EXPECT_EQ(calls[2].Dcb, expected);
  const serial::CommTimeouts timeouts{4294967295u, 0, 0, 100, 1000};
  EXPECT_EQ(calls[3].Timeouts, timeouts);
  EXPECT_TRUE(port.Connected());
  EXPECT_NE(port.DeviceHandle(), serial::kNoHandle);
  // No watch thread runs because Events was emptied before the open.
  EXPECT_FALSE(port.WatchThreadRunning());
}

// Every setter: equal value sends nothing; closed stores only; open stores and applies.
struct SetterCase {
  // Passed to SCOPED_TRACE so that a failure names its case.
  const char* name;
  // Applied once to a closed port and once to a freshly opened one.
  std::function<void(TComPort&)> set;
  // The exact list of device calls expected on the open port; an empty list means an equal value
  // is ignored.
  Names openCalls;
  // Optional; when null, the line record is not inspected.
  std::function<void(const serial::DCB&)> checkDcb;
};

// In this table, a custom rate set while BaudRate is not brCustom still sends a record, but with
// 9600. A derived FlowControl sends a record even when its value is unchanged. Port names compare
// case-sensitively, so "com1" forces a full close and reopen. Events are only stored.
TEST_F(FakePort, SetterTable) {
  const Names line = {"SetLineSettings"};
  const Names none = {};
  const std::vector<SetterCase> cases = {
      {"BaudRate 19200", [](TComPort& p) { p.SetBaudRate(br19200); }, line,
       [](const serial::DCB& d) { EXPECT_EQ(d.BaudRate, 19200u); }},
      {"BaudRate equal", [](TComPort& p) { p.SetBaudRate(br9600); }, none, nullptr},
      {"BaudRate 256000", [](TComPort& p) { p.SetBaudRate(br256000); }, line,
       [](const serial::DCB& d) { EXPECT_EQ(d.BaudRate, 256000u); }},
      {"BaudRate custom uses CustomBaudRate", [](TComPort& p) { p.SetBaudRate(brCustom); }, line,
       [](const serial::DCB& d) { EXPECT_EQ(d.BaudRate, 9600u); }},
      {"CustomBaudRate while not custom resends the same speed",
       [](TComPort& p) { p.SetCustomBaudRate(31250); }, line,
       [](const serial::DCB& d) { EXPECT_EQ(d.BaudRate, 9600u); }},
      {"CustomBaudRate equal", [](TComPort& p) { p.SetCustomBaudRate(9600); }, none, nullptr},
      {"DataBits 7", [](TComPort& p) { p.SetDataBits(dbSeven); }, line,
       [](const serial::DCB& d) { EXPECT_EQ(d.ByteSize, 7); }},
      {"DataBits 5", [](TComPort& p) { p.SetDataBits(dbFive); }, line,
       [](const serial::DCB& d) { EXPECT_EQ(d.ByteSize, 5); }},
      {"StopBits two", [](TComPort& p) { p.SetStopBits(sbTwoStopBits); }, line,
       [](const serial::DCB& d) { EXPECT_EQ(d.StopBits, 2); }},
      {"StopBits equal", [](TComPort& p) { p.SetStopBits(sbOneStopBit); }, none, nullptr},
      {"DiscardNull", [](TComPort& p) { p.SetDiscardNull(true); }, line,
       [](const serial::DCB& d) { EXPECT_TRUE(d.fNull); }},
      {"EventChar", [](TComPort& p) { p.SetEventChar(0x7E); }, line,
       [](const serial::DCB& d) { EXPECT_EQ(d.EvtChar, 0x7E); }},
      {"Parity even", [](TComPort& p) { p.Parity().SetBits(prEven); }, line,
       [](const serial::DCB& d) { EXPECT_EQ(d.Parity, 2); }},
      {"Parity space", [](TComPort& p) { p.Parity().SetBits(prSpace); }, line,
       [](const serial::DCB& d) { EXPECT_EQ(d.Parity, 4); }},
      {"Parity equal", [](TComPort& p) { p.Parity().SetBits(prNone); }, none, nullptr},
      {"Parity check", [](TComPort& p) { p.Parity().SetCheck(true); }, line,
       [](const serial::DCB& d) {
         // Check alone sets fParity, but fErrorChar stays off until Replace is also set.
         EXPECT_TRUE(d.fParity);
         EXPECT_FALSE(d.fErrorChar);
       }},
      {"Replace without check enables nothing", [](TComPort& p) { p.Parity().SetReplace(true); },
       line,
       [](const serial::DCB& d) {
         // Replace without Check sends no replacement flag and no replacement byte.
         EXPECT_FALSE(d.fParity);
         EXPECT_FALSE(d.fErrorChar);
         EXPECT_EQ(d.ErrorChar, 0);
       }},
      {"ReplaceChar alone is not sent", [](TComPort& p) { p.Parity().SetReplaceChar('?'); }, line,
       [](const serial::DCB& d) { EXPECT_EQ(d.ErrorChar, 0); }},
      {"OutCTSFlow", [](TComPort& p) { p.FlowControl().SetOutCTSFlow(true); }, line,
       [](const serial::DCB& d) { EXPECT_TRUE(d.fOutxCtsFlow); }},
      {"OutDSRFlow", [](TComPort& p) { p.FlowControl().SetOutDSRFlow(true); }, line,
       [](const serial::DCB& d) { EXPECT_TRUE(d.fOutxDsrFlow); }},
      {"ControlDTR enable", [](TComPort& p) { p.FlowControl().SetControlDTR(dtrEnable); }, line,
       [](const serial::DCB& d) { EXPECT_EQ(d.fDtrControl, 1); }},
      {"ControlDTR equal", [](TComPort& p) { p.FlowControl().SetControlDTR(dtrDisable); }, none,
       nullptr},
      {"ControlRTS toggle", [](TComPort& p) { p.FlowControl().SetControlRTS(rtsToggle); }, line,
       [](const serial::DCB& d) { EXPECT_EQ(d.fRtsControl, 3); }},
      {"XonXoffOut", [](TComPort& p) { p.FlowControl().SetXonXoffOut(true); }, line,
       [](const serial::DCB& d) { EXPECT_TRUE(d.fOutX); }},
      {"XonXoffIn", [](TComPort& p) { p.FlowControl().SetXonXoffIn(true); }, line,
       [](const serial::DCB& d) { EXPECT_TRUE(d.fInX); }},
      {"DSRSensitivity", [](TComPort& p) { p.FlowControl().SetDSRSensitivity(true); }, line,
       [](const serial::DCB& d) { EXPECT_TRUE(d.fDsrSensitivity); }},
      {"TxContinueOnXoff", [](TComPort& p) { p.FlowControl().SetTxContinueOnXoff(true); }, line,
       [](const serial::DCB& d) { EXPECT_TRUE(d.fTXContinueOnXoff); }},
      {"XonChar", [](TComPort& p) { p.FlowControl().SetXonChar(1); }, line,
       [](const serial::DCB& d) { EXPECT_EQ(d.XonChar, 1); }},
      {"XoffChar", [](TComPort& p) { p.FlowControl().SetXoffChar(2); }, line,
       [](const serial::DCB& d) { EXPECT_EQ(d.XoffChar, 2); }},
      {"derived FlowControl acts even when equal",
       [](TComPort& p) { p.FlowControl().SetFlowControl(fcNone); }, line, nullptr},
      {"derived FlowControl hardware",
       [](TComPort& p) { p.FlowControl().SetFlowControl(fcHardware); }, line,
       [](const serial::DCB& d) {
         // Hardware flow control sends RTS mode 2 together with CTS output flow.
         EXPECT_EQ(d.fRtsControl, 2);
         EXPECT_TRUE(d.fOutxCtsFlow);
       }},
      {"WriteTotalConstant",
       [](TComPort& p) { p.Timeouts().SetWriteTotalConstant(50); },
       {"SetTimeouts"},
       nullptr},
      {"ReadInterval equal", [](TComPort& p) { p.Timeouts().SetReadInterval(-1); }, none, nullptr},
      {"ReadTotalConstant",
       [](TComPort& p) { p.Timeouts().SetReadTotalConstant(5); },
       {"SetTimeouts"},
       nullptr},
      {"InputSize sends only the queue sizes",
       [](TComPort& p) { p.Buffer().SetInputSize(4096); },
       {"SetupQueues"},
       nullptr},
      {"OutputSize", [](TComPort& p) { p.Buffer().SetOutputSize(1025); }, {"SetupQueues"}, nullptr},
      {"InputSize equal", [](TComPort& p) { p.Buffer().SetInputSize(1024); }, none, nullptr},
      {"Events are stored only", [](TComPort& p) { p.SetEvents({evRxChar}); }, none, nullptr},
      {"Port equal", [](TComPort& p) { p.SetPort("COM1"); }, none, nullptr},
      {"Port differs only in case: reopens",
       [](TComPort& p) { p.SetPort("com1"); },
       {"Purge", "Close", "Open", "SetupQueues", "SetLineSettings", "SetTimeouts", "GetModemStatus",
        "GetModemStatus", "GetModemStatus"},
       nullptr},
      {"Connected false closes",
       [](TComPort& p) { p.SetConnected(false); },
       {"Purge", "Close"},
       nullptr},
      {"SyncMethod equal", [](TComPort& p) { p.SetSyncMethod(smThreadSync); }, none, nullptr},
      {"whole Parity copies and applies once",
       [](TComPort& p) {
         // A second component with no platform only supplies default Parity values; it is never
         // opened, so it makes no device call. Those values equal the port's own, yet one record
         // is still sent.
         TComPort other(nullptr);
         p.SetParity(other.Parity());
       },
       line, nullptr},
      {"whole Timeouts",
       [](TComPort& p) { p.SetTimeouts(p.Timeouts()); },
       {"SetTimeouts"},
       nullptr},
      {"whole Buffer", [](TComPort& p) { p.SetBuffer(p.Buffer()); }, {"SetupQueues"}, nullptr},
      {"whole FlowControl", [](TComPort& p) { p.SetFlowControl(p.FlowControl()); }, line, nullptr},
  };
  // Each case runs on two new fakes, so no state leaks between cases or between the closed and
  // open runs.
  for (const SetterCase& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // The closed run proves a setter only stores its value while no device is open.
      FakePlatform closedFake;
      TComPort closed(&closedFake);
      c.set(closed);
      EXPECT_TRUE(closedFake.Calls().empty());
    }
    FakePlatform openFake;
    TComPort open(&openFake);
    open.SetEvents({});
    open.OpenPort();
    // The open sequence is cleared so that openCalls is compared with the setter's calls alone.
    openFake.ClearCalls();
    c.set(open);
    EXPECT_EQ(openFake.CallNames(), c.openCalls);
    // The last line record is used, or a default DCB if none was sent.
    if (c.checkDcb) {
      serial::DCB dcb;
      for (const auto& call : openFake.Calls()) {
        if (call.Name == "SetLineSettings") dcb = call.Dcb;
      }
      c.checkDcb(dcb);
    }
  }
}

// While loading, even SetConnected and SetPort only store. FinishLoading then opens once with the
// loaded name, speed and parity.
TEST_F(FakePort, LoadingStoresOnlyAndFinishLoadingOpens) {
  port.SetEvents({});
  port.BeginLoading();
  port.SetConnected(true);
  port.SetBaudRate(br115200);
  port.Parity().SetBits(prOdd);
  port.SetPort("ttyS9");
  EXPECT_TRUE(fake.Calls().empty());
  port.FinishLoading();
  EXPECT_EQ(fake.CallNames(), kOpenCalls);
  EXPECT_EQ(fake.Calls()[0].Text, "ttyS9");
  EXPECT_EQ(LastDcb().BaudRate, 115200u);
  // Odd parity goes out as 1; the table above shows even as 2 and space as 4.
  EXPECT_EQ(LastDcb().Parity, 1);
  EXPECT_TRUE(port.Connected());
}

// A failed open inside FinishLoading does not propagate. It goes to the main-thread unhandled
// handler, and loading still ends.
TEST_F(FakePort, FinishLoadingReportsAFailedOpenAndGoesOn) {
  std::string reported;
  // Only EComPort is caught here, so `reported` stays empty if any other exception type arrives.
  mainthread::SetUnhandledHandler([&](std::exception_ptr e) {
    try {
      std::rethrow_exception(e);
    } catch (const EComPort& x) {
      reported = x.Message;
    }
  });
  fake.FailNext("Open", 2);
  port.BeginLoading();
  port.SetConnected(true);
  port.FinishLoading();
  // The handler is reset so that later tests do not write into this test's local string.
  mainthread::SetUnhandledHandler(nullptr);
  EXPECT_EQ(reported, "Unable to open com port (win error code: 2)");
  // The port ends closed and out of the loading state, so later setters apply normally again.
  EXPECT_FALSE(port.Connected());
  EXPECT_FALSE(port.Loading());
}

// The derived value is recomputed from the individual fields each time it is read. Software mode
// sets both XonXoff fields, and hardware mode clears them.
TEST_F(FakePort, DerivedFlowControlReadsFourFields) {
  auto& fc = port.FlowControl();
  EXPECT_EQ(fc.FlowControl(), fcNone);
  fc.SetFlowControl(fcSoftware);
  EXPECT_EQ(fc.FlowControl(), fcSoftware);
  EXPECT_TRUE(fc.XonXoffIn());
  EXPECT_TRUE(fc.XonXoffOut());
  fc.SetFlowControl(fcHardware);
  EXPECT_EQ(fc.FlowControl(), fcHardware);
  EXPECT_FALSE(fc.XonXoffIn());
  // fcCustom has no field pattern of its own, so setting it leaves every field as it was.
  fc.SetFlowControl(fcCustom);  // changes nothing
  EXPECT_EQ(fc.FlowControl(), fcHardware);
  fc.SetXonXoffIn(true);
  EXPECT_EQ(fc.FlowControl(), fcCustom);
  fc.SetFlowControl(fcNone);
  fc.SetControlRTS(rtsEnable);
  // Enabling RTS while the other fields are those of fcNone yields custom, so ControlRTS is read;
  // ControlDTR, below, is not.
  EXPECT_EQ(fc.FlowControl(), fcCustom);
  fc.SetControlRTS(rtsDisable);
  fc.SetControlDTR(dtrHandshake);  // not looked at
  EXPECT_EQ(fc.FlowControl(), fcNone);
}

// Positive odd sizes lose their lowest bit (1025 gives 1024, 1 gives 0). Zero, even sizes and
// negative values are kept as given.
TEST_F(FakePort, QueueSizesRoundPositiveOddValuesDown) {
  const int cases[][2] = {{1025, 1024}, {1023, 1022}, {-3, -3}, {1, 0}, {0, 0}, {2048, 2048}};
  for (const auto& c : cases) {
    port.Buffer().SetInputSize(c[0]);
    EXPECT_EQ(port.Buffer().InputSize(), c[1]) << c[0];
    port.Buffer().SetOutputSize(c[0]);
    EXPECT_EQ(port.Buffer().OutputSize(), c[1]) << c[0];
  }
}

// A queue change resends only the queue sizes, so XonLim changes at the next line record. Each
// value matches a quarter of the input size: 4096 gives 1024, and -3 gives 0, since -3/4 truncates
// to 0.
TEST_F(FakePort, XonLimFollowsTheInputSizeAtTheNextLineSettings) {
  OpenQuietly();
  port.Buffer().SetInputSize(4096);
  // No line record here, so the old XonLim stays on the device until a line setting changes.
  EXPECT_EQ(fake.CallNames(), Names{"SetupQueues"});
  port.SetBaudRate(br1200);
  EXPECT_EQ(LastDcb().XonLim, 1024);
  EXPECT_EQ(LastDcb().XoffLim, 1024);
  port.Buffer().SetInputSize(-3);  // kept in the field's 16 bits
  port.SetBaudRate(br2400);
  EXPECT_EQ(LastDcb().XonLim, 0);
}

// Parity options are set while closed; SetDataBits after the open forces a line record to inspect.
TEST_F(FakePort, ReplaceWithCheckSendsTheReplacementByte) {
  port.Parity().SetCheck(true);
  port.Parity().SetReplace(true);
  port.Parity().SetReplaceChar('?');
  OpenQuietly();
  port.SetDataBits(dbSeven);
  EXPECT_TRUE(LastDcb().fErrorChar);
  EXPECT_EQ(LastDcb().ErrorChar, '?');
}

// Each configuration step fails with its own port code: Open 1, SetupQueues 9, SetLineSettings 7,
// SetTimeouts 8. The system number 22 is passed through unchanged.
TEST_F(FakePort, OpenAndConfigurationFailures) {
  struct Case {
    const char* call;
    int code;
  };
  const Case cases[] = {
      {"Open", 1}, {"SetupQueues", 9}, {"SetLineSettings", 7}, {"SetTimeouts", 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    FakePlatform f;
    TComPort p(&f);
    int afterOpen = 0;
    // Counts AfterOpen calls to show the handler does not run when the open fails part-way.
    p.OnAfterOpen = [&](TCustomComPort*) { ++afterOpen; };
    // FailNext affects only the next matching call, which is why the retry below succeeds.
    f.FailNext(c.call, 22);
    try {
      p.OpenPort();
      ADD_FAILURE() << "no exception";
    } catch (const EComPort& e) {
      EXPECT_EQ(e.PortErrorCode, c.code);
      EXPECT_EQ(e.SystemErrorCode, 22);
    }
    // After the failure nothing is left behind: no handle, no open device in the fake, no live
    // signal.
    EXPECT_FALSE(p.Connected());
    EXPECT_EQ(p.DeviceHandle(), serial::kNoHandle);
    EXPECT_EQ(f.OpenDevices(), 0);
    EXPECT_EQ(f.LiveSignals(), 0);
    EXPECT_EQ(afterOpen, 0);
    p.OpenPort();  // the next try works
    EXPECT_TRUE(p.Connected());
  }
}

// A failed modem-status read raises code 11, but the device is already configured, so the port
// stays open. AfterOpen has already run by then.
TEST_F(FakePort, SignalReportFailureLeavesThePortOpen) {
  port.SetEvents({});
  fake.FailNext("GetModemStatus", 5);
  int afterOpen = 0;
  port.OnAfterOpen = [&](TCustomComPort*) { ++afterOpen; };
  try {
    port.OpenPort();
    ADD_FAILURE();
  } catch (const EComPort& e) {
    EXPECT_EQ(e.PortErrorCode, 11);
  }
  EXPECT_TRUE(port.Connected());
  EXPECT_EQ(afterOpen, 1);
}

// Setters store the value before applying it, so a refused apply leaves the new value in the
// component. Timeouts fail with code 8 and queue sizes with code 9.
TEST_F(FakePort, ApplyFailureWhileOpenKeepsTheNewValue) {
  OpenQuietly();
  fake.FailNext("SetLineSettings", 22);
  EXPECT_THROW(port.SetBaudRate(br57600), EComPort);
  EXPECT_EQ(port.BaudRate(), br57600);
  fake.FailNext("SetTimeouts", 22);
  try {
    port.Timeouts().SetWriteTotalMultiplier(1);
  } catch (const EComPort& e) {
    EXPECT_EQ(e.PortErrorCode, 8);
  }
  fake.FailNext("SetupQueues", 22);
  try {
    port.Buffer().SetOutputSize(64);
  } catch (const EComPort& e) {
    EXPECT_EQ(e.PortErrorCode, 9);
  }
  EXPECT_EQ(port.Buffer().OutputSize(), 64);
}

// Several line settings as one change: one line record for the whole update, none on the way;
// a refused record puts every line setting back and keeps the device as it was.
TEST_F(FakePort, AnUpdateSendsOneLineRecordAndARefusalPutsEverySettingBack) {
  // Set while closed, so the open sends five data bits and 1.5 stop bits as the starting record.
  port.SetDataBits(dbFive);
  port.SetStopBits(sbOne5StopBits);
  OpenQuietly();
  port.BeginUpdate();
  port.BeginUpdate();  // nested: only the outermost end applies
  port.SetBaudRate(br19200);
  port.SetDataBits(dbEight);
  port.SetStopBits(sbOneStopBit);
  port.Parity().SetBits(prEven);
  port.FlowControl().SetXonXoffOut(true);
  port.EndUpdate();
  // After the inner EndUpdate the depth is still one, so nothing has been sent yet.
  EXPECT_TRUE(fake.CallNames().empty());
  port.EndUpdate();
  ASSERT_EQ(fake.CallNames(), Names{"SetLineSettings"});
  serial::DCB dcb = LastDcb();
  EXPECT_EQ(dcb.BaudRate, 19200u);
  EXPECT_EQ(dcb.ByteSize, 8);
  // One stop bit goes out as 0 in the record.
  EXPECT_EQ(dcb.StopBits, 0);
  EXPECT_EQ(dcb.Parity, 2);
  EXPECT_TRUE(dcb.fOutX);

  fake.ClearCalls();
  port.BeginUpdate();
  port.SetBaudRate(brCustom);
  port.SetCustomBaudRate(4000000);
  port.SetDataBits(dbSeven);
  port.SetStopBits(sbTwoStopBits);
  port.Parity().SetBits(prNone);
  port.FlowControl().SetXonXoffOut(false);
  port.SetDiscardNull(true);
  // The refusal arrives at the single record sent by EndUpdate, after seven stored changes.
  fake.FailNext("SetLineSettings", 22);
  try {
    port.EndUpdate();
    ADD_FAILURE() << "the refusal was not raised";
  } catch (const EComPort& e) {
    EXPECT_EQ(e.PortErrorCode, 7);
  }
  // Every line setting returns to the values of the last accepted record, including the custom
  // speed and DiscardNull.
  EXPECT_EQ(port.BaudRate(), br19200);
  EXPECT_EQ(port.DataBits(), dbEight);
  EXPECT_EQ(port.StopBits(), sbOneStopBit);
  EXPECT_EQ(port.Parity().Bits(), prEven);
  EXPECT_TRUE(port.FlowControl().XonXoffOut());
  EXPECT_FALSE(port.DiscardNull());
  // BuildDCB equals the record the device last accepted, so the component and the device agree
  // again.
  EXPECT_EQ(port.BuildDCB(), dcb);
  EXPECT_TRUE(port.Connected());

  // An update without a line change sends nothing; one on a closed port stores, and the open
  // during an update configures the device at once.
  fake.ClearCalls();
  port.BeginUpdate();
  port.SetEvents({});
  port.EndUpdate();
  // Only Events changed in the update, and it makes no device call, so nothing is sent.
  EXPECT_TRUE(fake.CallNames().empty());
  port.ClosePort();
  port.BeginUpdate();
  port.SetBaudRate(br4800);
  port.OpenPort();
  port.EndUpdate();
  EXPECT_EQ(LastDcb().BaudRate, 4800u);
  // The record sent during the open already carries 4800, and BuildDCB matches it.
  EXPECT_EQ(port.BuildDCB(), LastDcb());
}

// Code 14 carries no system number (-1), so the message has no suffix, and the stored value is not
// changed.
TEST_F(FakePort, SyncMethodCannotChangeWhileOpen) {
  port.SetSyncMethod(smNone);
  OpenQuietly();
  try {
    port.SetSyncMethod(smWindowSync);
    ADD_FAILURE();
  } catch (const EComPort& e) {
    EXPECT_EQ(e.PortErrorCode, 14);
    EXPECT_EQ(e.SystemErrorCode, -1);
    EXPECT_EQ(e.Message, "Cannot set property while connected");
  }
  EXPECT_EQ(port.SyncMethod(), smNone);
}

// The old device is closed before the new one is opened. The failed open leaves the port closed
// but keeps the new name.
TEST_F(FakePort, PortChangeToAMissingDeviceEndsClosedWithTheNewName) {
  OpenQuietly();
  fake.FailNext("Open", 2);
  EXPECT_THROW(port.SetPort("COM9"), EComPort);
  EXPECT_FALSE(port.Connected());
  EXPECT_EQ(port.Port(), "COM9");
  EXPECT_EQ(fake.OpenDevices(), 0);
}

// The second OpenPort and second ClosePort each add nothing. Signals are reported after AfterOpen
// from the modem status, and on close every signal is reported off before BeforeClose.
TEST_F(FakePort, HandlersFireInOrderAndOpenCloseAreIdempotent) {
  std::vector<std::string> seen;
  port.OnBeforeOpen = [&](TCustomComPort* s) {
    EXPECT_EQ(s, &port);
    seen.push_back("BeforeOpen");
  };
  port.OnAfterOpen = [&](TCustomComPort*) { seen.push_back("AfterOpen"); };
  port.OnBeforeClose = [&](TCustomComPort*) { seen.push_back("BeforeClose"); };
  port.OnAfterClose = [&](TCustomComPort*) { seen.push_back("AfterClose"); };
  auto signal = [&](const char* name) {
    // name is captured by value because the returned lambda outlives the call to signal, while
    // seen is captured by reference so that every handler appends to the same vector.
    return [&seen, name](TCustomComPort*, bool on) {
      seen.push_back(std::string(name) + (on ? "+" : "-"));
    };
  };
  port.OnCTSChange = signal("CTS");
  port.OnDSRChange = signal("DSR");
  port.OnRLSDChange = signal("RLSD");
  // With CTS and RLSD set, the open reports CTS+, DSR- and RLSD+.
  fake.SetModemStatus(serial::MS_CTS_ON | serial::MS_RLSD_ON);
  port.SetEvents({});
  port.OpenPort();
  port.OpenPort();
  port.ClosePort();
  port.ClosePort();
  const std::vector<std::string> expected = {"BeforeOpen",  "AfterOpen", "CTS+", "DSR-",
                                             "RLSD+",       "CTS-",      "DSR-", "RLSD-",
                                             "BeforeClose", "AfterClose"};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(fake.OpenDevices(), 0);
}

// The exception from BeforeOpen propagates before any device call, so nothing needs to be cleaned
// up.
TEST_F(FakePort, HandlerExceptionInBeforeOpenStopsBeforeTheDevice) {
  port.OnBeforeOpen = [](TCustomComPort*) { throw Exception("no"); };
  EXPECT_THROW(port.OpenPort(), Exception);
  EXPECT_TRUE(fake.Calls().empty());
  EXPECT_FALSE(port.Connected());
}

// ClosePort purges first, aborting both transmission and reception. A purge failure raises code 5
// and keeps the device open, and a later ClosePort completes normally.
TEST_F(FakePort, ClosePortAbortsThenClosesAndAnAbortFailureKeepsItOpen) {
  OpenQuietly();
  fake.FailNext("Purge", 1);
  try {
    port.ClosePort();
    ADD_FAILURE();
  } catch (const EComPort& e) {
    EXPECT_EQ(e.PortErrorCode, 5);
  }
  EXPECT_TRUE(port.Connected());
  fake.ClearCalls();
  port.ClosePort();
  EXPECT_EQ(fake.CallNames(), (Names{"Purge", "Close"}));
  // Field A of the purge call carries the purge flags.
  EXPECT_EQ(fake.Calls()[0].A, serial::PURGE_TXABORT | serial::PURGE_RXABORT);
  EXPECT_FALSE(port.Connected());
  EXPECT_EQ(port.DeviceHandle(), serial::kNoHandle);
}

// Leaving the inner scope destroys the port, which closes its device; the fake is destroyed after
// it.
TEST_F(FakePort, DestructionClosesAnOpenPort) {
  {
    FakePlatform f;
    {
      TComPort p(&f);
      p.SetEvents({});
      p.OpenPort();
      EXPECT_EQ(f.OpenDevices(), 1);
    }
    EXPECT_EQ(f.OpenDevices(), 0);
  }
}

// Each platform error bit maps to one error, but a parity error is dropped while parity checking
// is off. Because the query clears the errors, a second call with nothing new returns an empty
// set.
TEST_F(FakePort, LineErrorsAndModemSignalsMapFromThePlatformBits) {
  OpenQuietly();
  fake.SetLineStatus({serial::CE_FRAME | serial::CE_RXPARITY | serial::CE_OVERRUN |
                          serial::CE_RXOVER | serial::CE_TXFULL | serial::CE_BREAK |
                          serial::CE_IOE | serial::CE_MODE,
                      7, 0});
  const TComErrors all = port.TakeLineErrors();
  EXPECT_EQ(all, (TComErrors{ceFrame, ceOverrun, ceRxOver, ceTxFull, ceBreak, ceIO, ceMode}));
  EXPECT_TRUE(port.TakeLineErrors().Empty());  // the query cleared them
  port.Parity().SetCheck(true);
  fake.SetLineStatus({serial::CE_RXPARITY, 7, 0});
  // With Check on, the same parity bit is now reported.
  EXPECT_EQ(port.TakeLineErrors(), TComErrors{ceRxParity});
  // The pending count comes from the second field of the line status.
  EXPECT_EQ(port.PendingInputCount(), 7);
  fake.SetModemStatus(serial::MS_CTS_ON | serial::MS_DSR_ON | serial::MS_RING_ON |
                      serial::MS_RLSD_ON);
  EXPECT_EQ(port.ReadModemSignals(), (TModemSignals{msCTS, msDSR, msRing, msRLSD}));
  // PendingInputCount goes through the ClearLineErrors call, so a failure there raises code 10.
  fake.FailNext("ClearLineErrors", 5);
  try {
    port.PendingInputCount();
    ADD_FAILURE();
  } catch (const EComPort& e) {
    EXPECT_EQ(e.PortErrorCode, 10);
  }
}

// 0x05FF covers bits 0 to 8 and bit 10. Bit 9 (0x0200) maps to no event, so converting back drops
// it. Every enum value from 1 to 15 has a positive speed, and brCustom reports 0.
TEST(EventMask, TenEventsMapToTheirBitsAndBack) {
  EXPECT_EQ(EventsToMask(kAllComEvents), 0x05FFu);
  EXPECT_EQ(EventsToMask({}), 0u);
  EXPECT_EQ(EventsToMask({evRxFlag}), 0x0002u);
  EXPECT_EQ(EventsToMask({evTxEmpty, evRx80Full}), 0x0404u);
  EXPECT_EQ(MaskToEvents(0xFFFFFFFFu), kAllComEvents);
  EXPECT_EQ(MaskToEvents(0x0200u), TComEvents{});
  EXPECT_EQ(MaskToEvents(0x0100u), TComEvents{evRing});
  for (int b = 1; b < 16; ++b) {
    const auto rate = static_cast<TBaudRate>(b);
    EXPECT_GT(BaudRateSpeed(rate), 0);
  }
  EXPECT_EQ(BaudRateSpeed(br14400), 14400);
  EXPECT_EQ(BaudRateSpeed(brCustom), 0);
}

// ---- writes and reads ----

TEST_F(FakePort, WriteTextPassesTheBytesAndCountsThem) {
  OpenQuietly();
  const AnsiString text("\x1b\0Q", 3);
  EXPECT_EQ(port.WriteText(text), 3);
  const auto calls = fake.Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].Name, "StartWrite");
  EXPECT_EQ(calls[0].Text, text);
}

// An empty write returns 0 before any device call, so a closed port raises nothing and listeners
// hear nothing.
TEST_F(FakePort, EmptyWriteTouchesNothingEvenWhenClosed) {
  EXPECT_EQ(port.WriteText(""), 0);
  OpenQuietly();
  TComLink link;
  int notes = 0;
  link.OnTxStatus = [&](TCustomComPort*, bool) { ++notes; };
  link.OnTxBuf = [&](TCustomComPort*, const char*, int) { ++notes; };
  port.AddListener(&link);
  EXPECT_EQ(port.WriteText(""), 0);
  EXPECT_TRUE(fake.Calls().empty());
  EXPECT_EQ(notes, 0);
  port.RemoveListener(&link);
}

// A write cut short by the fake's limit returns the short count rather than raising an error.
TEST_F(FakePort, TimedOutWriteReturnsTheShortCountWithoutError) {
  OpenQuietly();
  fake.SetWriteLimit(2);
  EXPECT_EQ(port.WriteText("abcdef"), 2);
}

// A closed port still attempts the write, so code 2 carries the fake's bad-handle number in the
// message suffix.
TEST_F(FakePort, WriteOnAClosedPortRaisesCodeTwoWithTheSystemNumber) {
  try {
    port.WriteText("abc");
    ADD_FAILURE();
  } catch (const EComPort& e) {
    EXPECT_EQ(e.PortErrorCode, 2);
    EXPECT_EQ(e.SystemErrorCode, fake.BadHandleError());
    EXPECT_EQ(e.Message, "WriteFile function failed (win error code: 9)");
  }
}

// A failed transfer wait during a write raises code 2, and a failed read start raises code 3.
// Calls given a null operation record raise code 4 with no system number.
TEST_F(FakePort, TransferFailuresCarryTheirCodes) {
  OpenQuietly();
  fake.FailNext("AwaitTransfer", 125);
  try {
    port.WriteText("x");
    ADD_FAILURE();
  } catch (const EComPort& e) {
    EXPECT_EQ(e.PortErrorCode, 2);
    EXPECT_EQ(e.SystemErrorCode, 125);
  }
  char buffer[4];
  fake.FailNext("StartRead", 5);
  try {
    port.ReadBytes(buffer, 4);
    ADD_FAILURE();
  } catch (const EComPort& e) {
    EXPECT_EQ(e.PortErrorCode, 3);
  }
  // The unary + turns each captureless lambda into a plain function pointer, so the initializer
  // list has a single element type.
  for (auto call : {+[](TComPort& p) { p.StartWrite("a", 1, nullptr); },
                    +[](TComPort& p) {
                      char b[1];
                      p.StartRead(b, 1, nullptr);
                    },
                    +[](TComPort& p) { p.AwaitOperation(nullptr); }}) {
    try {
      call(port);
      ADD_FAILURE();
    } catch (const EComPort& e) {
      EXPECT_EQ(e.PortErrorCode, 4);
      EXPECT_EQ(e.SystemErrorCode, -1);
    }
  }
}

// A listener with no handlers is skipped. A write reports tx+ and then the bytes sent; a read
// reports rx-. A removed listener hears nothing more.
TEST_F(FakePort, ListenersHearTransmissionAndReception) {
  OpenQuietly();
  std::vector<std::string> heard;
  TComLink link;
  link.OnTxStatus = [&](TCustomComPort*, bool on) { heard.push_back(on ? "tx+" : "tx-"); };
  link.OnTxBuf = [&](TCustomComPort*, const char* b, int n) {
    heard.push_back("sent:" + std::string(b, n));
  };
  link.OnRxStatus = [&](TCustomComPort*, bool on) { heard.push_back(on ? "rx+" : "rx-"); };
  TComLink silent;  // offers nothing: skipped
  port.AddListener(&silent);
  port.AddListener(&link);
  port.WriteText("hi");
  fake.SetReadData("ok");
  // Two pending bytes are set so that the read returns the two bytes "ok".
  fake.SetLineStatus({0, 2, 0});
  char buffer[8];
  EXPECT_EQ(port.ReadBytes(buffer, 8), 2);
  EXPECT_EQ(std::string(buffer, 2), "ok");
  EXPECT_EQ(heard, (std::vector<std::string>{"tx+", "sent:hi", "rx-"}));
  port.RemoveListener(&link);
  port.WriteText("x");
  EXPECT_EQ(heard.size(), 3u);
  port.RemoveListener(&silent);
}

// A new record starts as a write with no copy. PrepareOperation copies the bytes into the record
// and replaces an earlier length. DisposeOperation releases the record and sets the caller's
// pointer to null.
TEST(Operation, RecordCopiesTheBytesAndIsReleased) {
  auto op = NewOperation();
  EXPECT_EQ(op->Direction, OpWrite);
  EXPECT_EQ(op->SentCopy, nullptr);
  EXPECT_EQ(op->SentCopyLength, 0);
  PrepareOperation(OpWrite, "abc", 3, op.get());
  EXPECT_EQ(std::string(op->SentCopy.get(), 3), "abc");
  EXPECT_EQ(op->SentCopyLength, 3);
  PrepareOperation(OpRead, "z", 1, op.get());
  EXPECT_EQ(op->SentCopyLength, 1);
  DisposeOperation(op);
  EXPECT_EQ(op, nullptr);
}

}  // namespace
