; LOCKTRY name: lists the directory of the lock file named on the command
; line (so that DOSBox has read it), creates X:LISTED.MRK, waits for
; X:GO.MRK, and then tries to take the lock with DOS create-new. Result:
; REFUSED, the DOS error code and the owner text read from the lock file,
; then FOUND=Y or FOUND=N: whether a directory search (find-first) now shows
; the lock file. TAKEN when create-new succeeded.
org 100h
%include "dos.mac"
OWNER_MAX equ 5

  call parse_tail
  mov si, [name_ptrs]           ; the pattern: the name's drive, then *.*
  mov di, pattern
  cmp byte [si + 1], ':'
  jne .list
  movsw
.list:
  mov si, all_text
  mov cx, 4
  rep movsb
  mov ah, 4Eh
  xor cx, cx
  mov dx, pattern
  int 21h
.next:
  jc .listed
  mov ah, 4Fh
  int 21h
  jmp .next
.listed:
  mov dx, listed_marker
  call touch
  mov dx, go_marker
  call wait_for

  mov ah, 5Bh
  xor cx, cx
  mov dx, [name_ptrs]
  int 21h
  jnc taken
  push ax
  mov si, refused_text
  call put_text
  pop ax
  call put_hex2
  mov si, blank_text
  call put_text
  mov ax, 3D00h                 ; the owner text, as the suite reads it
  mov dx, [name_ptrs]
  dos 'open lock'
  mov bx, ax
  mov ah, 3Fh
  mov cx, OWNER_MAX
  mov dx, owner
  dos 'read lock'
  push ax
  mov ah, 3Eh
  int 21h
  pop cx
  mov si, owner
  call put_bytes
  mov ah, 4Eh
  xor cx, cx
  mov dx, [name_ptrs]
  int 21h
  mov si, found_text
  jnc .found
  mov si, not_found_text
.found:
  call put_text
  mov al, 0
  jmp finish

taken:
  mov bx, ax
  mov ah, 3Eh
  int 21h
  mov si, taken_text
  call put_text
  mov al, 1
  jmp finish

all_text db '*.*', 0
refused_text db 'REFUSED ', 0
taken_text db 'TAKEN', 0
found_text db ' FOUND=Y', 0
not_found_text db ' FOUND=N', 0
pattern times 8 db 0
owner times OWNER_MAX db 0

%include "dos.inc"
