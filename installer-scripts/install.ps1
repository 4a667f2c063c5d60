# Calvex Desktop install script.
#
# Copies the program into the install folder, records the version, places the setup program
# and this script beside it, writes uninstall.cmd and uninstall.ps1, creates the chosen
# shortcuts, registers the installation in the Uninstall key and prints one result line.
# The setup's launcher calls it with named parameters, in the user's rights or elevated, and
# judges it by its exit code and its error stream.
param(
    [Parameter(Mandatory = $true)][string]$Payload,
    [Parameter(Mandatory = $true)][string]$InstallDir,
    [Parameter(Mandatory = $true)][string]$DestExe,
    [string]$Version = '1.1.0',
    [string]$SetupExe = '',
    [switch]$DesktopShortcut,
    [switch]$StartMenu,
    [switch]$MachineWide
)

$ErrorActionPreference = 'Stop'

function New-CalvexShortcut {
    param(
        [string]$LinkPath,
        [string]$Target,
        [string]$WorkDir,
        [string]$Arguments = ''
    )
    $parent = Split-Path -Parent $LinkPath
    if (-not (Test-Path -LiteralPath $parent)) {
        New-Item -ItemType Directory -Force -Path $parent | Out-Null
    }
    $shell = New-Object -ComObject WScript.Shell
    $shortcut = $shell.CreateShortcut($LinkPath)
    $shortcut.TargetPath = $Target
    $shortcut.WorkingDirectory = $WorkDir
    if ($Arguments -ne '') {
        $shortcut.Arguments = $Arguments
    }
    $shortcut.IconLocation = "$Target,0"
    $shortcut.Description = 'Calvex Desktop'
    $shortcut.Save()
}

# 1-4: the program file.
if (-not (Test-Path -LiteralPath $Payload)) {
    throw "Payload fehlt: $Payload"
}
[System.IO.Directory]::CreateDirectory($InstallDir) | Out-Null
Copy-Item -LiteralPath $Payload -Destination $DestExe -Force
if (-not (Test-Path -LiteralPath $DestExe)) {
    throw "Kopieren nach $DestExe fehlgeschlagen."
}

# 5: the installed version, trimmed, without a line break.
$versionFile = Join-Path $InstallDir 'version.txt'
Set-Content -LiteralPath $versionFile -Value $Version.Trim() -Encoding ASCII -NoNewline

# 6: the setup copy, unless the setup program already runs from there (compared ignoring case).
$setupCopy = Join-Path $InstallDir 'Calvex Desktop Setup.exe'
if ($SetupExe -ne '' -and (Test-Path -LiteralPath $SetupExe)) {
    $setupFrom = [System.IO.Path]::GetFullPath($SetupExe)
    $setupTo = [System.IO.Path]::GetFullPath($setupCopy)
    if ($setupFrom -ne $setupTo) {
        Copy-Item -LiteralPath $SetupExe -Destination $setupCopy -Force
    }
}

# 7: a copy of this script, from beside the payload or from above this script's folder.
try {
    $scriptSource = Join-Path (Split-Path -Parent $Payload) 'install.ps1'
    if (-not (Test-Path -LiteralPath $scriptSource)) {
        $scriptSource = Join-Path (Split-Path -Parent $PSScriptRoot) 'install.ps1'
    }
    if (Test-Path -LiteralPath $scriptSource) {
        Copy-Item -LiteralPath $scriptSource -Destination (Join-Path $InstallDir 'install.ps1') -Force
    }
} catch {
}

# 8: uninstall.cmd elevates itself when needed and runs uninstall.ps1 beside it. Its own
# path travels through the environment, so no folder name is ever read as PowerShell code.
$uninstallCmd = Join-Path $InstallDir 'uninstall.cmd'
$uninstallCmdLines = @(
    '@echo off',
    'setlocal',
    'set "CALVEX_UNINSTALL_CMD=%~f0"',
    'net session >nul 2>&1',
    'if %errorlevel% neq 0 (',
    '  powershell -NoProfile -WindowStyle Hidden -ExecutionPolicy Bypass -Command "Start-Process -FilePath $env:CALVEX_UNINSTALL_CMD -Verb RunAs -WindowStyle Hidden"',
    '  exit /b',
    ')',
    'powershell -NoProfile -WindowStyle Hidden -ExecutionPolicy Bypass -File "%~dp0uninstall.ps1"'
)
Set-Content -LiteralPath $uninstallCmd -Value $uninstallCmdLines -Encoding ASCII

# 9: uninstall.ps1 with the folder and the program fixed into it. Every character PowerShell
# reads as a single quote (the apostrophe and U+2018 to U+201B) is doubled, so each value
# stays one literal.
$quotedInstallDir = "'" + ($InstallDir -replace "(['\u2018-\u201B])", '$1$1') + "'"
$quotedDestExe = "'" + ($DestExe -replace "(['\u2018-\u201B])", '$1$1') + "'"
$uninstallPs1 = Join-Path $InstallDir 'uninstall.ps1'
$uninstallPs1Lines = @(
    '$ErrorActionPreference = ''SilentlyContinue''',
    ('$InstallDir = ' + $quotedInstallDir),
    ('$DestExe = ' + $quotedDestExe),
    'Write-Host ''Calvex Desktop wird deinstalliert...''',
    'Get-Process | Where-Object { $_.Path -eq $DestExe } | Stop-Process -Force',
    'Get-Process | Where-Object { $_.Path -like (Join-Path $InstallDir ''*'') } | Stop-Process -Force -ErrorAction SilentlyContinue',
    'Remove-Item -LiteralPath (Join-Path ([Environment]::GetFolderPath(''Desktop'')) ''Calvex Desktop.lnk'') -Force -ErrorAction SilentlyContinue',
    'Remove-Item -LiteralPath (Join-Path ([Environment]::GetFolderPath(''CommonDesktopDirectory'')) ''Calvex Desktop.lnk'') -Force -ErrorAction SilentlyContinue',
    'Remove-Item -LiteralPath (Join-Path ([Environment]::GetFolderPath(''StartMenu'')) ''Programs\Calvex'') -Recurse -Force -ErrorAction SilentlyContinue',
    'Remove-Item -LiteralPath (Join-Path ([Environment]::GetFolderPath(''CommonStartMenu'')) ''Programs\Calvex'') -Recurse -Force -ErrorAction SilentlyContinue',
    'Remove-Item -LiteralPath ''HKCU:\Software\Microsoft\Windows\CurrentVersion\Uninstall\Calvex Desktop'' -Recurse -Force -ErrorAction SilentlyContinue',
    'Remove-Item -LiteralPath ''HKLM:\Software\Microsoft\Windows\CurrentVersion\Uninstall\Calvex Desktop'' -Recurse -Force -ErrorAction SilentlyContinue',
    'Start-Sleep -Milliseconds 600',
    'Get-ChildItem -LiteralPath $InstallDir -Force | Remove-Item -Recurse -Force -ErrorAction SilentlyContinue',
    'Remove-Item -LiteralPath $InstallDir -Recurse -Force -ErrorAction SilentlyContinue',
    'Write-Host ''Fertig.''',
    'Start-Sleep -Seconds 1'
)
Set-Content -LiteralPath $uninstallPs1 -Value $uninstallPs1Lines -Encoding UTF8

# 10: the uninstall command names the setup copy when there is one, else uninstall.cmd.
$setupCopyExists = Test-Path -LiteralPath $setupCopy
if ($setupCopyExists) {
    $uninstallString = '"' + $setupCopy + '" --uninstall'
} else {
    $uninstallString = '"' + $uninstallCmd + '"'
}

# 11: desktop shortcut.
if ($DesktopShortcut) {
    if ($MachineWide) {
        $desktopFolder = [Environment]::GetFolderPath('CommonDesktopDirectory')
    } else {
        $desktopFolder = [Environment]::GetFolderPath('Desktop')
    }
    New-CalvexShortcut -LinkPath (Join-Path $desktopFolder 'Calvex Desktop.lnk') -Target $DestExe -WorkDir $InstallDir
}

# 12: Start-menu folder with the program and its uninstaller.
if ($StartMenu) {
    if ($MachineWide) {
        $startMenuRoot = [Environment]::GetFolderPath('CommonStartMenu')
    } else {
        $startMenuRoot = [Environment]::GetFolderPath('StartMenu')
    }
    $programsFolder = Join-Path $startMenuRoot 'Programs\Calvex'
    New-CalvexShortcut -LinkPath (Join-Path $programsFolder 'Calvex Desktop.lnk') -Target $DestExe -WorkDir $InstallDir
    $uninstallLink = Join-Path $programsFolder 'Calvex Desktop deinstallieren.lnk'
    if ($setupCopyExists) {
        New-CalvexShortcut -LinkPath $uninstallLink -Target $setupCopy -WorkDir $InstallDir -Arguments '--uninstall'
    } else {
        New-CalvexShortcut -LinkPath $uninstallLink -Target $uninstallCmd -WorkDir $InstallDir
    }
}

# 13: the Uninstall key, replaced as a whole.
if ($MachineWide) {
    $keyPath = 'HKLM:\Software\Microsoft\Windows\CurrentVersion\Uninstall\Calvex Desktop'
} else {
    $keyPath = 'HKCU:\Software\Microsoft\Windows\CurrentVersion\Uninstall\Calvex Desktop'
}
New-Item -Path $keyPath -Force | Out-Null
Set-ItemProperty -LiteralPath $keyPath -Name 'DisplayName' -Value 'Calvex Desktop'
Set-ItemProperty -LiteralPath $keyPath -Name 'Publisher' -Value 'Calvex'
Set-ItemProperty -LiteralPath $keyPath -Name 'DisplayVersion' -Value $Version
Set-ItemProperty -LiteralPath $keyPath -Name 'InstallLocation' -Value $InstallDir
Set-ItemProperty -LiteralPath $keyPath -Name 'DisplayIcon' -Value "$DestExe,0"
Set-ItemProperty -LiteralPath $keyPath -Name 'UninstallString' -Value $uninstallString
Set-ItemProperty -LiteralPath $keyPath -Name 'QuietUninstallString' -Value ('"' + $uninstallCmd + '"')
New-ItemProperty -LiteralPath $keyPath -Name 'NoModify' -PropertyType DWord -Value 0 -Force | Out-Null
New-ItemProperty -LiteralPath $keyPath -Name 'NoRepair' -PropertyType DWord -Value 0 -Force | Out-Null
if ($setupCopyExists) {
    Set-ItemProperty -LiteralPath $keyPath -Name 'ModifyPath' -Value ('"' + $setupCopy + '" --maintain')
}
try {
    $estimatedSize = [int]((Get-Item -LiteralPath $DestExe).Length / 1024)
    New-ItemProperty -LiteralPath $keyPath -Name 'EstimatedSize' -PropertyType DWord -Value $estimatedSize -Force | Out-Null
} catch {
}

# 14: the result line.
Write-Output "OK|$DestExe|$InstallDir|$Version"
