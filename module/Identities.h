#pragma once
// The fixed identities of the module's server components, written into the session on
// every load and handed out by the getServer* exports. The public key token is fixed
// when the module is built (CMake ZELVAR_PUBLIC_KEY_TOKEN).
#ifndef ZELVAR_PUBLIC_KEY_TOKEN
#error "ZELVAR_PUBLIC_KEY_TOKEN is set by module/CMakeLists.txt"
#endif

namespace zelvar::module {

// Class identifier and programmatic name of the application server.
inline constexpr char16_t kServerGUID[] = u"{6CECCDDA-33FC-4D1A-85FF-F9E95809068F}";
inline constexpr char16_t kServerName[] = u"ZNmIncos.ZNmIncosDmr";
// Identifier, name and public key token (16 lower-case hex digits) of the server-side assembly.
inline constexpr char16_t kServerGUIDNet[] = u"{134CA663-00DF-453E-A181-5F5F8C61D682}";
inline constexpr char16_t kServerNameNet[] = u"ZNmIncosBD.ZNmIncos";
inline constexpr char16_t kPublicKeyToken[] = u"" ZELVAR_PUBLIC_KEY_TOKEN;

static_assert(sizeof(kPublicKeyToken) / sizeof(char16_t) == 17, "the public key token has 16 digits");

}  // namespace zelvar::module
