#!/bin/sh
# Fails when the executable imports a DLL that a bare Windows lacks.
objdump=$1 exe=$2
dlls=$("$objdump" -p "$exe" | sed -n 's/.*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
[ -n "$dlls" ] || { echo "no imports found in $exe"; exit 1; }
echo "imports:" $dlls
bad=$(echo "$dlls" | grep -vxE 'kernel32.dll|user32.dll|gdi32.dll|comctl32.dll|comdlg32.dll|shell32.dll|shlwapi.dll|ole32.dll|oleaut32.dll|advapi32.dll|msvcrt.dll')
[ -z "$bad" ] || { echo "not a system DLL:" $bad; exit 1; }
