#!/bin/sh
# Fails when the executable imports a DLL that a bare Windows lacks, or one
# that Windows would look for beside the installer first: only KnownDLLs,
# which always come from the system folder, may be imported (comctl32 is
# not one; the installer loads it by full path).
objdump=$1 exe=$2
dlls=$("$objdump" -p "$exe" | sed -n 's/.*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
[ -n "$dlls" ] || { echo "no imports found in $exe"; exit 1; }
echo "imports:" $dlls
bad=$(echo "$dlls" | grep -vxE 'kernel32.dll|user32.dll|gdi32.dll|comdlg32.dll|shell32.dll|shlwapi.dll|ole32.dll|oleaut32.dll|advapi32.dll|msvcrt.dll')
[ -z "$bad" ] || { echo "not a KnownDLL:" $bad; exit 1; }
