#pragma once

#include <string_view>

namespace calvex::setup_installer {

// The uninstall script; its three "{}" take the quoted install folder, the quoted program
// file and the install folder as it stands inside the here-string (see here_string_value).
// ASCII, LF line ends; braces other than the three placeholders are script blocks.
// Start-Process joins -ArgumentList with blanks and quotes nothing, hence the double quotes
// around the clean-up path; the clean-up script is written as UTF-8 so that a folder name
// outside ASCII reaches it unchanged.
inline constexpr std::string_view uninstall_template = R"PS(
$ErrorActionPreference = 'SilentlyContinue'
$InstallDir = {}
$DestExe = {}
$running = Get-Process | Where-Object { $_.Path -eq $DestExe }
$running | Stop-Process -Force
$desktop = [Environment]::GetFolderPath('Desktop')
$commonDesktop = [Environment]::GetFolderPath('CommonDesktopDirectory')
Remove-Item -LiteralPath (Join-Path $desktop 'Calvex Desktop.lnk') -Force
Remove-Item -LiteralPath (Join-Path $commonDesktop 'Calvex Desktop.lnk') -Force
$startMenu = [Environment]::GetFolderPath('StartMenu')
$commonStartMenu = [Environment]::GetFolderPath('CommonStartMenu')
Remove-Item -LiteralPath (Join-Path $startMenu 'Programs\Calvex') -Recurse -Force
Remove-Item -LiteralPath (Join-Path $commonStartMenu 'Programs\Calvex') -Recurse -Force
Remove-Item -LiteralPath 'HKCU:\Software\Microsoft\Windows\CurrentVersion\Uninstall\Calvex Desktop' -Recurse -Force
Remove-Item -LiteralPath 'HKLM:\Software\Microsoft\Windows\CurrentVersion\Uninstall\Calvex Desktop' -Recurse -Force
Start-Sleep -Milliseconds 300
Get-ChildItem -LiteralPath $InstallDir -Force | Where-Object { $_.Name -notmatch 'Setup\.exe$' } | Remove-Item -Recurse -Force
$guid = [guid]::NewGuid().ToString()
$cleanup = Join-Path $env:TEMP ('calvex-cleanup-' + $guid + '.ps1')
$cleanupText = @"
Start-Sleep -Seconds 2
Remove-Item -LiteralPath '{}' -Recurse -Force -ErrorAction SilentlyContinue
Remove-Item -LiteralPath `$MyInvocation.MyCommand.Path -Force -ErrorAction SilentlyContinue
"@
Set-Content -LiteralPath $cleanup -Value $cleanupText -Encoding UTF8
$cleanupArgs = @('-NoProfile', '-WindowStyle', 'Hidden', '-ExecutionPolicy', 'Bypass', '-File', ('"' + $cleanup + '"'))
Start-Process -FilePath powershell.exe -WindowStyle Hidden -ArgumentList $cleanupArgs
exit 0
)PS";

}  // namespace calvex::setup_installer
