// The text of a Windows profile (INI) file and the one change the bookkeeping
// makes to it: one key of one section set, in the form the system's profile
// functions write ("[section]" and "key=value" lines ending in CR LF), every
// other line of the file kept byte for byte. Portable: no file is opened here.
#pragma once

#include <string>

// Sets `key` in `section` of the profile text `*text` to `value`, as the
// system's WritePrivateProfileString finds and writes it:
//  - sections and keys are matched without regard to case, with blanks around
//    the names and the value ignored; a section line's name ends at its last
//    "]", a key's at the first "="; only the first section of the name counts,
//    and in it the first line of the key;
//  - a key that already holds `value` changes nothing;
//  - another value: that line becomes "<key as the file names it>=<value>";
//  - a key not there: "<key>=<value>" after the section's last line that is not
//    blank (a blank line before the next section stays where it is);
//  - a section not there: "[<section>]" and the key line at the end of the text.
// Every line written ends in CR LF, and so does a last line without a line end
// that gets a line after it. A UTF-8 byte-order mark at the start is not part
// of the first line.
// Returns whether the text changed.
bool SetProfileValue(std::string* text, const std::string& section, const std::string& key,
                     const std::string& value);

// Whether the text begins with a UTF-16 byte-order mark: a profile in a form
// SetProfileValue does not write.
bool IsUtf16ProfileText(const std::string& text);
