// Where the hook data lives: a named section in the session's namespace,
// one per signed-in user, made with access for that user alone. A second
// user's launcher, helper and hooks map data of their own, and never see
// the first user's; the request mutex goes with the data.
#pragma once
#include "hooklib/vnhook.h"

// Whose data: a session and a user (the SID as text).
struct HookDataOwner {
  DWORD session;
  wchar_t user[192];
};

const int kHookDataNameChars = 288;

// This process's session and the user the calling thread acts as (the
// process's own unless it impersonates); false when they cannot be read.
bool OwnHookDataOwner(HookDataOwner* out);
// The section's name and the request mutex's, for that owner and this
// build's layout of the data.
void HookDataName(const HookDataOwner& o, wchar_t (&name)[kHookDataNameChars]);
void AdminMutexName(const HookDataOwner& o, wchar_t (&name)[kHookDataNameChars]);
// A security descriptor (LocalFree) that gives the owner's user alone the
// access, at medium integrity; null when it cannot be made.
PSECURITY_DESCRIPTOR OwnerOnlyDescriptor(const HookDataOwner& o, DWORD access, bool setOwner);

// The owner's data, made when there is none yet; *section gets the handle
// that keeps it. A section of that name made by someone else is taken only
// when it is the user's own, in memory (not a file that may fail to be
// read), and big enough; otherwise null, and nothing is read from it.
SharedHookData* MapHookData(const HookDataOwner& o, HANDLE* section);
void UnmapHookData(SharedHookData* d, HANDLE section);
