#include "hooklib/session.h"
#include <aclapi.h>
#include <psapi.h>
#include <sddl.h>
#include <wchar.h>

bool OwnHookDataOwner(HookDataOwner* out)
{
  *out = HookDataOwner();
  if (!ProcessIdToSessionId(GetCurrentProcessId(), &out->session))
    return false;
  // The user this thread acts as: the helper, elevated with another
  // account's credentials, first takes the data as the desktop's user.
  HANDLE token;
  if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token) &&
      !OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
    return false;
  BYTE user[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  DWORD size = 0;
  wchar_t* text = NULL;
  bool known = GetTokenInformation(token, TokenUser, user, sizeof(user), &size) &&
               ConvertSidToStringSidW(((TOKEN_USER*)user)->User.Sid, &text);
  CloseHandle(token);
  if (!known)
    return false;
  bool fits = wcslen(text) < sizeof(out->user) / sizeof(out->user[0]);
  if (fits)
    wcscpy(out->user, text);
  LocalFree(text);
  return fits;
}

void HookDataName(const HookDataOwner& o, wchar_t (&name)[kHookDataNameChars])
{
  wsprintfW(name, L"Local\\VnHookData-%lx-%lu-%s", (unsigned long)kHookDataLayout,
            (unsigned long)o.session, o.user);
}

void AdminMutexName(const HookDataOwner& o, wchar_t (&name)[kHookDataNameChars])
{
  wsprintfW(name, L"Local\\%s-%lx-%lu-%s", VN_ADMINREQ_MUTEX, (unsigned long)kHookDataLayout,
            (unsigned long)o.session, o.user);
}

PSECURITY_DESCRIPTOR OwnerOnlyDescriptor(const HookDataOwner& o, DWORD access, bool setOwner)
{
  // The elevated helper and the de-elevated launcher are the same user: the
  // medium label lets the launcher at medium integrity in, and keeps a
  // low-integrity program of that user out.
  wchar_t sddl[400];
  wsprintfW(sddl, L"%s%sD:P(A;;0x%lx;;;%s)S:(ML;;NW;;;ME)", setOwner ? L"O:" : L"",
            setOwner ? o.user : L"", (unsigned long)access, o.user);
  PSECURITY_DESCRIPTOR sd = NULL;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &sd, NULL))
    return NULL;
  return sd;
}

// Whether the section's owner is the user the data is for: a section of
// this name made first by another user is not taken.
static bool IsOwnedBy(HANDLE section, const HookDataOwner& o)
{
  PSID owner = NULL, want = NULL;
  PSECURITY_DESCRIPTOR sd = NULL;
  if (GetSecurityInfo(section, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, NULL, NULL,
                      NULL, &sd) != ERROR_SUCCESS)
    return false;
  bool same = owner && ConvertStringSidToSidW(o.user, &want) && EqualSid(owner, want);
  if (want)
    LocalFree(want);
  LocalFree(sd);
  return same;
}

// Whether view is a committed, writable view in memory of the whole data:
// a view of a file could fail or hang at any read, a reserved or smaller
// one fault.
static bool IsDataView(void* view)
{
  MEMORY_BASIC_INFORMATION m;
  if (!view || VirtualQuery(view, &m, sizeof(m)) != sizeof(m))
    return false;
  if (m.BaseAddress != view || m.State != MEM_COMMIT || m.Type != MEM_MAPPED ||
      m.Protect != PAGE_READWRITE || m.RegionSize < sizeof(SharedHookData))
    return false;
  wchar_t file[MAX_PATH];
  return !GetMappedFileNameW(GetCurrentProcess(), view, file, MAX_PATH);
}

SharedHookData* MapHookData(const HookDataOwner& o, HANDLE* section)
{
  *section = NULL;
  wchar_t name[kHookDataNameChars];
  HookDataName(o, name);
  PSECURITY_DESCRIPTOR sd = OwnerOnlyDescriptor(o, SECTION_ALL_ACCESS, true);
  if (!sd)
    return NULL;
  SECURITY_ATTRIBUTES sa = {sizeof(sa), sd, FALSE};
  HANDLE h = CreateFileMappingW(INVALID_HANDLE_VALUE, &sa, PAGE_READWRITE, 0,
                                sizeof(SharedHookData), name);
  bool existed = h && GetLastError() == ERROR_ALREADY_EXISTS;
  LocalFree(sd);
  if (!h)
    return NULL;
  if (existed && !IsOwnedBy(h, o)) {
    CloseHandle(h);
    return NULL;
  }
  void* view = MapViewOfFile(h, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 0);
  if (!IsDataView(view)) {
    if (view)
      UnmapViewOfFile(view);
    CloseHandle(h);
    return NULL;
  }
  *section = h;
  return (SharedHookData*)view;
}

void UnmapHookData(SharedHookData* d, HANDLE section)
{
  if (d)
    UnmapViewOfFile(d);
  if (section)
    CloseHandle(section);
}
