#pragma once
// The workstation's settings in Textos.ini (INI format; sections and keys matched without
// regard to case, as the Windows profile functions do). A missing file reads as defaults.
#include "util/TDateTime.h"

#include <QString>
#include <cstdint>

namespace zelvar::log {

// Section "VERSION", key "MSSQL"; 65 when missing or not a whole number.
int16_t VersionMSSQL(const QString& iniPath);

// pDTFecha in the pattern of section "FormatoFechaServidor", key "Formato"; raises
// util::Exception "No se ha configurado un formato para fecha de servidor" when there is none.
QString FechaServidor(util::TDateTime pDTFecha, const QString& iniPath);

// The raw value, or defaultValue when the section or key is missing.
QString ReadIniValue(const QString& iniPath, const QString& section, const QString& key, const QString& defaultValue);

}  // namespace zelvar::log
