; COPYWAIT name...: opens each file named on the command line (read/write,
; deny none, as the suite's programs share their files) and copies it to
; X:Bn.BIN (n from 1); creates X:OPENED.MRK and waits for X:GO.MRK; then
; reads each file again through the handle it kept open, from the start, into
; X:Kn.BIN, and once more after opening it anew into X:An.BIN. Result:
; COPIED and the number of files.
org 100h
%include "dos.mac"

  call parse_tail
  mov ax, [name_count]          ; bp steps by 2, so it indexes words
  shl ax, 1
  mov [slots_end], ax
  xor bp, bp
.first:
  cmp bp, [slots_end]
  jae .opened
  call open_name
  mov [handles + bp], ax
  mov byte [copy_name + 2], 'B'
  call copy_one
  add bp, 2
  jmp .first
.opened:
  mov dx, opened_marker
  call touch
  mov dx, go_marker
  call wait_for

  xor bp, bp
.again:
  cmp bp, [slots_end]
  jae .done
  mov bx, [handles + bp]
  mov ax, 4200h                 ; back to the start of the kept handle
  xor cx, cx
  xor dx, dx
  dos 'seek'
  mov ax, [handles + bp]
  mov byte [copy_name + 2], 'K'
  call copy_one
  mov ah, 3Eh
  mov bx, [handles + bp]
  int 21h
  call open_name
  mov [handles + bp], ax
  mov byte [copy_name + 2], 'A'
  call copy_one
  mov ah, 3Eh
  mov bx, [handles + bp]
  int 21h
  add bp, 2
  jmp .again
.done:
  mov si, copied_text
  call put_text
  mov ax, [name_count]
  call put_hex2
  mov al, 0
  jmp finish

; Opens the name of slot bp (a word offset); the handle in ax.
open_name:
  mov dx, [name_ptrs + bp]
  mov ax, 3D42h
  dos 'open'
  ret

; Copies the file of handle ax into X:?n.BIN, n the slot of bp.
copy_one:
  mov [src], ax
  mov ax, bp
  shr ax, 1
  add al, '1'
  mov [copy_name + 3], al
  mov dx, copy_name
  jmp copy_to

copied_text db 'COPIED ', 0
copy_name db 'X:B1.BIN', 0
handles times MAX_NAMES dw 0
slots_end dw 0

%include "dos.inc"
