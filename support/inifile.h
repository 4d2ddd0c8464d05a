#pragma once
// Profile file objects: the reads through which the display model files are taken.
//
// How it works: a TIniFile holds nothing but its file name. Every read asks the profile reader
// (support/profilereader.h) anew, with the buffer sizes of the profile service it stands for: a
// value is read into 2048 bytes (so at most 2047 come back), the key names of a section into
// 16384 bytes shared by the names, a zero byte after each and one at the end (names that do not
// fit are dropped whole). The reader sees every change of the file, so two objects on one file,
// or an object and an editor, never disagree.
//
// Failures: none of the reads fails or raises for a missing, unreadable or malformed file,
// section or key: ReadText gives its default, ReadNumber its default, ReadKeys an empty list.
// Creating the object never looks at the file.
#include <cstdint>

#include "support/ansistring.h"
#include "support/stringlist.h"

class TCustomIniFile {
 public:
  explicit TCustomIniFile(AnsiString fileName) : fileName_(std::move(fileName)) {}
  virtual ~TCustomIniFile() = default;
  TCustomIniFile(const TCustomIniFile&) = delete;
  TCustomIniFile& operator=(const TCustomIniFile&) = delete;

  // The value of key in section, or fallback when there is none.
  virtual AnsiString ReadText(const AnsiString& section, const AnsiString& key,
                              const AnsiString& fallback) const = 0;
  // The value as an integer ("$1F", "0x1F", "x1F", decimal); fallback when the value is missing
  // or is not a 32-bit integer as a whole. Never raises.
  virtual std::int32_t ReadNumber(const AnsiString& section, const AnsiString& key,
                                  std::int32_t fallback) const;
  // Replaces the items of list by the key names of section in file order; empty when the file or
  // the section is missing.
  virtual void ReadKeys(const AnsiString& section, TStringList& list) const = 0;
  // Writes out pending changes of the file. Run by the destructor of each kind of profile file.
  virtual void FlushProfile() = 0;

  // The file name exactly as passed at creation.
  const AnsiString& FileName() const { return fileName_; }

 private:
  AnsiString fileName_;
};

class TIniFile : public TCustomIniFile {
 public:
  static constexpr std::size_t kValueBufferSize = 2048;
  static constexpr std::size_t kKeyBufferSize = 16384;

  using TCustomIniFile::TCustomIniFile;
  ~TIniFile() override;

  AnsiString ReadText(const AnsiString& section, const AnsiString& key,
                      const AnsiString& fallback) const override;
  void ReadKeys(const AnsiString& section, TStringList& list) const override;
  // Nothing is ever pending: this reader only reads, and its cache checks the file on every read.
  void FlushProfile() override;
};
