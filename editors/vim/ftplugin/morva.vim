" Vim file-type plugin for MORVA documents: comments, and :make checks the document with
" morva --check, whose findings (FILE:LINE:COLUMN: LEVEL: MESSAGE) fill the quick-fix list.
if exists('b:did_ftplugin')
  finish
endif
let b:did_ftplugin = 1

setlocal comments=:..\  commentstring=..\ %s
setlocal formatoptions-=t
setlocal makeprg=morva\ --check\ %:S
setlocal errorformat=%f:%l:%c:\ %trror:\ %m,%f:%l:%c:\ %tarning:\ %m,%f:%l:%c:\ %m,%-G%.%#

let b:undo_ftplugin = 'setlocal comments< commentstring< formatoptions< makeprg< errorformat<'
