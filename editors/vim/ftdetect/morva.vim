" MORVA documents: *.mor files, whatever their first lines look like (a comment line ".. "
" would otherwise make them reStructuredText).  Any other file is one when it carries the
" modeline  vim: ft=morva  in a comment line (.. vim: ft=morva).
au BufNewFile,BufRead *.mor set filetype=morva
