/*
 * Each read here opens the model file anew through a TIniFile made in a local helper, passing the
 * section, key and default from the header's constants, so no value is kept between calls. Command
 * values go through ReadCommand, which raises instead of returning a value whose length reaches
 * kValueReadLimit. ReadReplyRule applies the same limit to each [Reply] pattern before
 * ParseReplyRule reads them. The functions after NormalRowCount only shape row texts and command
 * list entries and touch no file.
 */
#include "app/displaymodel.h"

#include "app/apptext.h"
#include "app/modelfolders.h"
#include "app/myfunction.h"
#include "support/codepage.h"
#include "support/exceptions.h"
#include "support/inifile.h"
#include "support/programpath.h"
#include "support/stringlist.h"
#include "support/textrules.h"

namespace displaymodel {
namespace {

AnsiString Read(const AnsiString& path, const char* section, const AnsiString& key,
                const char* fallback) {
  const TIniFile file(path);
  return file.ReadText(section, key, fallback);
}

// A command value; one that fills the read may have been cut and is refused.
AnsiString ReadCommand(const AnsiString& path, const char* section, const AnsiString& key,
                       const char* fallback) {
  // A value of kValueReadLimit (2047) bytes or more may have been cut by the read, so it is
  // refused. The Exception names the key, the section and the path, and gives the limit twice:
  // once as the size the value fills and once as the bound to stay under.
  AnsiString value = Read(path, section, key, fallback);
  if (value.size() >= kValueReadLimit) {
    const AnsiString limit = IntToText(static_cast<int>(kValueReadLimit));
    throw Exception(AppTextF(
        "The command %s in section [%s] of %s fills the %s bytes a model value can hold, so it "
        "may be cut short: it is not sent. Keep it under %s bytes.",
        {key, section, path, limit, limit}));
  }
  return value;
}

int ReadInt(const AnsiString& path, const char* section, const char* key, int fallback) {
  const TIniFile file(path);
  return file.ReadNumber(section, key, fallback);
}

void ReadSectionKeys(const AnsiString& path, const char* section, TStringList& keys) {
  const TIniFile file(path);
  file.ReadKeys(section, keys);
}

}  // namespace

AnsiString DefaultRowKey(int row) { return "Default" + IntToText(row); }

void FindModels(TStringList& list) { FindModelsInFolders(ModelFolders(), list); }

// The single folder is wrapped in a list so that both searches share FindModelsInFolders.
void FindModelsIn(const AnsiString& folder, TStringList& list) {
  FindModelsInFolders({folder}, list);
}

AnsiString ReadListName(const AnsiString& path) {
  return Read(path, kBasicSection, kListNameKey, kListNameDefault);
}
AnsiString ReadCaption(const AnsiString& path) {
  return Read(path, kBasicSection, kNameKey, kCaptionDefault);
}
int ReadRowWidth(const AnsiString& path) {
  return ReadInt(path, kBasicSection, kWidthKey, kWidthDefault);
}
int ReadRowCount(const AnsiString& path) {
  return ReadInt(path, kBasicSection, kRowsKey, kRowsDefault);
}

AnsiString ReadDefaultRow(const AnsiString& path, int row, int rowCount) {
  // Rows outside 1..4 give "" without opening the file. Row 1 is read whatever rowCount is, so a
  // model with Rows=0 still gets Default1, while row 3 with rowCount 2 gives "".
  if (row < 1 || row > 4) return AnsiString();
  if (row > 1 && rowCount < row) return AnsiString();
  return Read(path, kBasicSection, DefaultRowKey(row), kDefaultRowDefault);
}

AnsiString ReadAbout(const AnsiString& path) {
  return Read(path, kBasicSection, kAboutKey, kAboutDefault);
}
TDisplayAddress ReadAddress(const AnsiString& path) {
  // With an empty default, an absent key is parsed as an empty text, which is address 0 with Bad
  // empty.
  return ParseDisplayAddress(Read(path, kBasicSection, kAddressKey, ""));
}
AnsiString ReadSendCommand(const AnsiString& path) {
  return ReadCommand(path, kBasicSection, kSendCommandKey, kSendCommandDefault);
}

AnsiString ReadBaudRates(const AnsiString& path) {
  return Read(path, kPortsSection, kBaudRateKey, kBaudRateDefault);
}
AnsiString ReadByteSizes(const AnsiString& path) {
  return Read(path, kPortsSection, kByteSizeKey, kByteSizeDefault);
}
AnsiString ReadStopBitList(const AnsiString& path) {
  return Read(path, kPortsSection, kStopBitsKey, kStopBitsDefault);
}

AnsiString ReadDTRLevel(const AnsiString& path) { return Read(path, kPortsSection, kDTRKey, ""); }
AnsiString ReadRTSLevel(const AnsiString& path) { return Read(path, kPortsSection, kRTSKey, ""); }

void SplitList(const AnsiString& text, TStringList& items) {
  items.ClearItems();
  // When splitstr gives no list, items stays cleared.
  const std::unique_ptr<TStringList> parts = splitstr(text, kListSeparator);
  if (parts) items.CopyItems(*parts);
}

void ReadCustomKeys(const AnsiString& path, TStringList& keys) {
  ReadSectionKeys(path, kCustomSection, keys);
}
AnsiString ReadCustomCommand(const AnsiString& path, const AnsiString& key) {
  return ReadCommand(path, kCustomSection, key, "");
}
void ReadDemoKeys(const AnsiString& path, TStringList& keys) {
  ReadSectionKeys(path, kDemoSection, keys);
}
AnsiString ReadDemoCommand(const AnsiString& path, const AnsiString& key) {
  return ReadCommand(path, kDemoSection, key, "");
}

TReplyRuleRead ReadReplyRule(const AnsiString& path) {
  TReplyRuleRead result;
  TStringList keys;
  ReadSectionKeys(path, kReplySection, keys);
  // A section with no keys leaves Present false and Rule the default.
  if (keys.Count() == 0) return result;
  result.Present = true;
  const TIniFile file(path);
  AnsiString values[4];
  const char* names[4] = {kReplyAckKey, kReplyNakKey, kReplyTimeoutKey, kReplyEchoKey};
  AnsiString reason;
  // The loop stops at the first pattern that reaches the limit, so the reason names that key, the
  // later patterns stay unread and ParseReplyRule is not called.
  for (int i = 0; i < 4 && reason.empty(); ++i) {
    values[i] = file.ReadText(kReplySection, names[i], "");
    if (values[i].size() >= kValueReadLimit) {
      const AnsiString limit = IntToText(static_cast<int>(kValueReadLimit));
      reason = AppTextF(
          "%s fills the %s bytes a model value can hold, so it may be cut short. "
          "Keep it under %s bytes.",
          {names[i], limit, limit});
    }
  }
  // ParseReplyRule fills result.Rule only after every pattern fits. Any reason it returns is then
  // prefixed with the section and path below.
  if (reason.empty()) {
    reason = ParseReplyRule(values[0], values[1], values[2], values[3], result.Rule);
  }
  if (!reason.empty()) {
    result.Error = AppTextF("The section [%s] of %s: %s", {kReplySection, path, reason});
  }
  return result;
}

// For example, 0, 5 or -3 give 1, while 1..4 stay as they are.
int NormalRowCount(int rowCount) { return rowCount > 4 || rowCount < 1 ? 1 : rowCount; }

AnsiString FitToWidth(const AnsiString& text, int width) {
  if (width <= 0) return AnsiString();
  // The size is compared as a 64-bit signed number so that it cannot wrap against an int width.
  if (static_cast<std::int64_t>(text.size()) <= width) return text;
  // With width 3 and the text "ab" followed by one double-byte character, the byte at index 3 is
  // that character's second byte, so end drops to 2 and "ab" is returned.
  std::size_t end = static_cast<std::size_t>(width);
  if (IsSecondByte(text, end)) --end;  // the byte at the cut belongs to a character before it
  return text.substr(0, end);
}

AnsiString CustomListEntry(int index, const AnsiString& key) {
  // index counts from 0 but is shown from 1: index 0 with "Clear" gives "1-- Clear".
  return IntToText(index + 1) + "-- " + key;
}

AnsiString CustomKeyOfEntry(const AnsiString& entry) {
  // In "1-- Clear" (9 bytes), p is 2, so the key starts at position 5 and takes 9 - 2 - 2 = 5
  // bytes, which is "Clear".
  const int p = FindPos("--", entry);
  return SubText(entry, p + 3, static_cast<std::int64_t>(entry.size()) - p - 2);
}

}  // namespace displaymodel
