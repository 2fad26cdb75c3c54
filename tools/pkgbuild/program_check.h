// The programs of a package folder checked for what they are, from their PE
// headers: qel_inst.exe an i386 console program whose version resource names
// it, DUNZIP32.DLL and DZIP32.DLL i386 DLLs that export the entry point the
// installer binds, the three of one build (one version resource); and each
// one's Authenticode signature: its signer and whether it verifies. Portable.
#pragma once

#include <string>
#include <vector>

// What check asks of the programs' signatures.
struct SignaturePolicy {
  bool required = false;  // an unsigned program or a signature that does not verify fails
  std::string caFile;     // the roots trusted for verification (PEM); empty: the system's
};

struct ProgramCheckLine {
  enum Mark { kOk, kFail, kNote };
  Mark mark;
  std::string text;
};

// The lines of the check of the three programs in `package`, in the order of
// the programs, each program's own line before its signature's.
std::vector<ProgramCheckLine> CheckPackagePrograms(const std::string& package,
                                                   const SignaturePolicy& signatures);
