@echo off
echo Hello from ZT Hello
pause
