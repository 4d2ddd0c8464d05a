#pragma once
// Display model files: their section and key names, their defaults, and the reads that the window
// and the command-line sender share, so that no key name or default text is written twice.
//
// How it works: every read opens the model file anew through TIniFile (a missing file, section or
// key gives the default, never an error), so an edited file takes effect at the next read. The
// models are the ".ini" files (any letter case) beside the program and in the user's model folder
// (app/modelfolders.h), in the file system's order.
#include <cstddef>

#include "app/displayaddress.h"
#include "app/replyrule.h"
#include "support/ansistring.h"

class TStringList;

namespace displaymodel {

// Sections.
inline constexpr const char* kBasicSection = "BasicParameters";
inline constexpr const char* kPortsSection = "PortsConfig";
inline constexpr const char* kCustomSection = "CustomCmd";
inline constexpr const char* kDemoSection = "AutoDemo";
inline constexpr const char* kReplySection = "Reply";

// Keys of [BasicParameters].
inline constexpr const char* kListNameKey = "name";  // the "Type:" list entry (same key as Name)
inline constexpr const char* kNameKey = "Name";      // the window caption
inline constexpr const char* kWidthKey = "Width";
inline constexpr const char* kRowsKey = "Rows";
inline constexpr const char* kAboutKey = "About";
inline constexpr const char* kSendCommandKey = "BtnSndCmd";
inline constexpr const char* kAddressKey = "Address";
// "Default1" .. "Default4".
AnsiString DefaultRowKey(int row);

// Keys of [PortsConfig].
inline constexpr const char* kBaudRateKey = "BaudRate";
inline constexpr const char* kByteSizeKey = "ByteSize";
inline constexpr const char* kStopBitsKey = "StopBits";
inline constexpr const char* kDTRKey = "DTR";
inline constexpr const char* kRTSKey = "RTS";

// Keys of [Reply] (app/replyrule.h).
inline constexpr const char* kReplyAckKey = "Ack";
inline constexpr const char* kReplyNakKey = "Nak";
inline constexpr const char* kReplyTimeoutKey = "Timeout";
inline constexpr const char* kReplyEchoKey = "Echo";

// Defaults.
inline constexpr const char* kListNameDefault = "";
inline constexpr const char* kCaptionDefault = "LED TEST";
inline constexpr int kWidthDefault = 8;
inline constexpr int kRowsDefault = 1;
inline constexpr const char* kDefaultRowDefault = "888";
inline constexpr const char* kAboutDefault = "";
inline constexpr const char* kSendCommandDefault = "27,81,65,h1,13";
inline constexpr const char* kBaudRateDefault = "2400,9600";
inline constexpr const char* kByteSizeDefault = "8,7,6";
inline constexpr const char* kStopBitsDefault = "1,1.5,2";
inline constexpr const char* kListSeparator = ",";
inline constexpr const char* kModelExtension = ".ini";

// The model files in folder, as findfiles lists them; FindModels: those beside the program, then
// the user's own (app/modelfolders.h). list is cleared first; a missing folder gives nothing.
void FindModels(TStringList& list);
void FindModelsIn(const AnsiString& folder, TStringList& list);

// [BasicParameters] reads of the file at path.
AnsiString ReadListName(const AnsiString& path);  // "name", default ""
AnsiString ReadCaption(const AnsiString& path);   // "Name", default "LED TEST"
int ReadRowWidth(const AnsiString& path);         // "Width", default 8
int ReadRowCount(const AnsiString& path);         // "Rows", default 1 (not yet normalised)
// Row 1: "Default1" (default "888"). Rows 2..4: "DefaultK" when rowCount >= K, else "".
AnsiString ReadDefaultRow(const AnsiString& path, int row, int rowCount);
AnsiString ReadAbout(const AnsiString& path);        // "About", default ""
AnsiString ReadSendCommand(const AnsiString& path);  // "BtnSndCmd", default "27,81,65,h1,13"
// "Address", default 0: the display's address for {ADDR} (app/displayaddress.h: a value that is
// no number 0..255 comes back in Bad, and only a command that uses {ADDR} fails on it).
TDisplayAddress ReadAddress(const AnsiString& path);

// [PortsConfig] raw list texts and their items (splitstr at ",", untrimmed; "" gives no items).
AnsiString ReadBaudRates(const AnsiString& path);    // default "2400,9600"
AnsiString ReadByteSizes(const AnsiString& path);    // default "8,7,6"
AnsiString ReadStopBitList(const AnsiString& path);  // default "1,1.5,2"
void SplitList(const AnsiString& text, TStringList& items);
// [PortsConfig] levels of the modem lines while the port is open: "0" low, "1" high, as written
// (app/portopener.h checks them); default "": not given, the lines stay low.
AnsiString ReadDTRLevel(const AnsiString& path);  // "DTR"
AnsiString ReadRTSLevel(const AnsiString& path);  // "RTS"

// The command reads (BtnSndCmd above, [CustomCmd] and [AutoDemo] values below) refuse a value that
// fills the kValueReadLimit bytes of a read, since it may have been cut there: they raise
// Exception naming the file, the section, the key and the limit, so that nothing of it is sent.
inline constexpr std::size_t kValueReadLimit = 2047;

// [CustomCmd] and [AutoDemo]: key names in file order (list refilled) and values (default "").
void ReadCustomKeys(const AnsiString& path, TStringList& keys);
AnsiString ReadCustomCommand(const AnsiString& path, const AnsiString& key);
void ReadDemoKeys(const AnsiString& path, TStringList& keys);
AnsiString ReadDemoCommand(const AnsiString& path, const AnsiString& key);

// [Reply]: what the display answers to each write (app/replyrule.h). A model without the section,
// or with no key in it, has no rule (Present false): it is sent as before, without waiting. A
// section that cannot be read has Present true and Error set ("The section [Reply] of PATH: Ack:
// the quote at column 5 is not closed"), and Rule stays the default; a pattern that fills the
// kValueReadLimit bytes of a read is refused that way too, as it may have been cut.
struct TReplyRuleRead {
  bool Present = false;
  TReplyRule Rule;
  AnsiString Error;
};
TReplyRuleRead ReadReplyRule(const AnsiString& path);

// Rows above 4 or below 1 count as 1 for the layout.
int NormalRowCount(int rowCount);
// A row text cut to at most width bytes the way typing into a row box cuts it: whole characters
// only, so a double-byte character that does not fit is dropped whole (nothing left for
// width <= 0). What the row boxes and ledsend's row texts hold, so a row token never cuts it.
AnsiString FitToWidth(const AnsiString& text, int width);
// The command list entry for key number index (from 0): "1-- Clear".
AnsiString CustomListEntry(int index, const AnsiString& key);
// The key of a command list entry: the bytes from position p + 3 on, where p is the position of
// the first "--" (0 when there is none), i.e. after "--" and the blank that follows it
// ("1-- Clear" -> "Clear"; "" -> "").
AnsiString CustomKeyOfEntry(const AnsiString& entry);

}  // namespace displaymodel
