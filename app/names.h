// Names that the program, its settings store, the shell extension and the
// tests share. Both deliverables include this header; neither links the other.
#pragma once

namespace dk {

// The program's settings key, under HKEY_CURRENT_USER, and its values.
// Value names are matched without regard to case: the shell extension's
// "Root" is the program's "root".
inline constexpr char SettingsKey[] = "Software\\Quorvane\\DorvaKess\\Settings";
inline constexpr char RootValue[] = "root";
inline constexpr char HashValue[] = "hash";
inline constexpr char MaskValue[] = "mask";
inline constexpr char ShiftValue[] = "shift";

// The value `shift` takes when the registry has none.
inline constexpr char DefaultShift[] = "581730264917385026491738";

// The safe list, in the folder `root`.
inline constexpr char SafeListName[] = "files.dat";

// The program, in the folder `root`.
inline constexpr char ProgramName[] = "dkess.exe";

// The name of an encrypted copy: the plain path followed by this.
inline constexpr char EncryptedExtension[] = ".DorvaKess";

}  // namespace dk
