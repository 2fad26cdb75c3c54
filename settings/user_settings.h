// The run's per-user values for every user of the machine. The run writes the
// sales channel and the pricing model into the application profile of the
// account it runs as (HKEY_CURRENT_USER); run by a deployment tool as SYSTEM,
// they land in SYSTEM's profile, where no user sees them. So the run also
// registers an Active Setup component whose command writes the same values
// into each user's own profile at that user's next logon, with the system's
// reg.exe: neither qel_inst.exe nor the package is needed then.
#pragma once

#include <string>
#include <vector>

#include "framework/app_profile.h"

// The component's key below HKEY_LOCAL_MACHINE, in the system's own registry
// view (not the 32-bit one on 64-bit Windows).
extern const char kUserSettingsComponentKey[];

// The command that writes `values` into the profile of the user who runs it,
// HKEY_CURRENT_USER\Software\<registry key>\<profile name>\<section>: the
// system folder's cmd.exe runs one "reg.exe add" per value (the system
// folder's reg.exe; strings as REG_SZ, integers as REG_DWORD), every argument
// quoted by QuoteCommandArg. Empty, with *why, when there is nothing to write,
// the profile has no names, cmd.exe or reg.exe is not there, or a value or name
// holds a character the command interpreter would act on even inside quotes
// (", %, !, a control character): such a text is never put into the command.
std::string UserSettingsCommand(const std::vector<ProfileWrite>& values, std::string* why);

// The step, after the pricing model is decided: registers the component for
// the values this run wrote to the profile (ProfileWrites), with StubPath the
// UserSettingsCommand and IsInstalled 1. Its Version ("N,0,0,0") is raised,
// so that every user's logon runs the command once more, unless the command
// and the package (the Name and Version of its package.ini) are the ones
// registered already; a package that does not name itself raises it on every
// run. Nothing is registered when the run wrote no value. Traced; a component
// that could not be registered is a failure of the run.
void RegisterUserSettings();
