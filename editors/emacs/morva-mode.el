;;; morva-mode.el --- major mode for MORVA documents  -*- lexical-binding: t -*-

;; Copyright (c) 2026 the MORVA developers
;; License: MIT (see the LICENSE file of MORVA)
;; Keywords: wp, languages

;;; Commentary:

;; Highlights MORVA documents: commands (a period and two letters), macro calls, numeric
;; arguments, titles with their page-number sign, code sequences (.TR, .PC, .OU, .FR, .WH)
;; with their base word, bytes and comments, comment lines (.. and .IG), the inline escapes of
;; the control character (^), translations (~), and substitutions between insert characters
;; (\name\, \#\, \\), for the default characters.  M-x compile runs morva --check on the
;; document, whose findings FILE:LINE:COLUMN: LEVEL: MESSAGE lead to their places.
;;
;; To use it, put this file on the load path (Debian's package installs it into
;; /usr/share/emacs/site-lisp) and add to your init file:
;;   (autoload 'morva-mode "morva-mode" "Major mode for MORVA documents." t)
;;   (add-to-list 'auto-mode-alist '("\\.mor\\'" . morva-mode))
;; A file of another name is a MORVA document with  -*- mode: morva -*-  on its first line
;; (in a comment line: .. -*- mode: morva -*-).

;;; Code:

(defgroup morva nil
  "Editing MORVA documents."
  :group 'wp)

(defconst morva-commands
  '("FI" "TI" "BP" "BR" "CE" "IN" "LS" "NF" "PL" "RM" "SP" "ST" "M1" "M2" "M3" "M4" "NE"
    "FF" "SC" "OW" "TS" "AB" "TC" "CF" "IC" "JU" "NJ" "DS" "DM" "EM" "RG" "DI" "ED" "SO"
    "SA" "BJ" "PF" "RF" "AL" "AS")
  "The commands that take a number, a name or nothing.
Titles and code sequences have lists of their own.")

(defconst morva-title-commands '("HE" "FO" "EH" "OH" "EF" "OF")
  "The commands that take a three-part title.")

(defconst morva-code-commands '("TR" "PC" "OU" "FR" "WH")
  "The commands that read a code sequence.
The sequence ends at a word that begins with a period.")

(defun morva--command-regexp (names)
  "A regexp for a command line of one of NAMES.
Case does not matter, and more letters may follow the two."
  (concat "^\\.\\(" (mapconcat (lambda (n)
                                 (mapconcat (lambda (c)
                                              (if (and (>= c ?A) (<= c ?Z))
                                                  (format "[%c%c]" c (downcase c))
                                                (string c)))
                                            n ""))
                               names "\\|")
          "\\)[^ \t\n]*"))

(defface morva-escape-face '((t :inherit font-lock-builtin-face))
  "Face for the inline escapes of the control character."
  :group 'morva)

(defvar-local morva--macro-cache nil
  "The macro names of the buffer and the modification tick they were found at.")

(defun morva--macro-names ()
  "The names of the macros the buffer defines with .DM (cached until it changes)."
  (let ((tick (buffer-chars-modified-tick)))
    (unless (eql (car morva--macro-cache) tick)
      (let (names)
        (save-excursion
          (save-match-data
            (goto-char (point-min))
            (while (re-search-forward "^\\.[dD][mM][^ \t\n]*[ \t]+\\([^ \t\n]+\\)" nil t)
              (push (match-string-no-properties 1) names))))
        (setq morva--macro-cache (cons tick names))))
    (cdr morva--macro-cache)))

(defun morva--macro-call-regexp ()
  "A regexp for a call of one of the buffer's macros, or nil when it defines none."
  (let ((names (morva--macro-names)))
    (when names
      (concat "^\\.\\(?:" (mapconcat #'regexp-quote names "\\|") "\\)\\(?:[ \t]\\|$\\)"))))

(defun morva--macro-call-line-p (pos)
  "Whether the line at POS calls one of the buffer's macros.
A macro hides the command whose letters its name begins with."
  (let ((re (morva--macro-call-regexp)) (case-fold-search nil))
    (and re (save-excursion (save-match-data (goto-char pos) (beginning-of-line)
                                             (looking-at re))))))

(defun morva--search (regexp limit)
  "Search for REGEXP before LIMIT, passing over the lines that call macros."
  (let (found)
    (while (and (not found) (re-search-forward regexp limit t))
      (unless (morva--macro-call-line-p (match-beginning 0))
        (setq found t)))
    found))

(defun morva--match-macro-call (limit)
  "Find the next call of one of the buffer's macros before LIMIT."
  (let ((re (morva--macro-call-regexp)) (case-fold-search nil))
    (and re (re-search-forward re limit t))))

(defun morva--match-code-sequence (limit)
  "Find the next code sequence that starts before LIMIT.
It runs from its command to the word that ends it.  Sets the match
data: group 1 the command, group 2 the body, group 3 the ending word."
  (let (found)
    (while (and (not found)
                (morva--search (morva--command-regexp morva-code-commands) limit))
      (let ((beg (match-beginning 0)) (cmd-end (match-end 0)))
        (if (re-search-forward "\\(?:^\\|[ \t]\\)\\(\\.[^ \t\n]*\\)" nil t)
            (progn
              (set-match-data (list beg (match-end 1) beg cmd-end cmd-end (match-beginning 1)
                                    (match-beginning 1) (match-end 1)))
              (setq found t))
          (set-match-data (list beg (point-max) beg cmd-end cmd-end (point-max)))
          (goto-char (point-max))
          (setq found t))))
    found))

(defun morva--fontify-code-body (beg end)
  "Fontify the body of a code sequence between BEG and END."
  (save-excursion
    (goto-char beg)
    (while (re-search-forward
            "\\(?:^\\|[ \t]\\)\\(?:\\(;.*\\)\\|\\([bBdDhHoOqQ][A-Za-z]*\\)\\|\\([0-9A-Fa-f]+\\)\\)\\_>"
            end t)
      (cond ((match-beginning 1)
             (put-text-property (match-beginning 1) (match-end 1) 'face 'font-lock-comment-face))
            ((match-beginning 2)
             (put-text-property (match-beginning 2) (match-end 2) 'face 'font-lock-type-face))
            ((match-beginning 3)
             (put-text-property (match-beginning 3) (match-end 3) 'face
                                'font-lock-constant-face))))))

(defvar morva-font-lock-keywords
  `(;; Comment lines.
    ("^\\.\\(?:\\.\\|[iI][gG]\\).*$" 0 font-lock-comment-face t)
    ;; Code sequences, over as many lines as they take.
    (morva--match-code-sequence
     (1 font-lock-keyword-face)
     (3 font-lock-keyword-face nil t)
     (0 (progn (morva--fontify-code-body (match-end 1) (or (match-beginning 3) (match-end 0)))
               nil)))
    ;; Calls of the macros the document defines, which hide commands of the same letters.
    (morva--match-macro-call 0 font-lock-function-name-face)
    ;; Titles: the command, then the parts with # for the page number.
    (,(lambda (limit)
        (morva--search (concat (morva--command-regexp morva-title-commands) "\\(.*\\)$") limit))
     (1 font-lock-keyword-face)
     (2 font-lock-string-face)
     ("#" (progn (goto-char (match-beginning 2)) (match-end 0)) nil
      (0 font-lock-builtin-face t)))
    ;; Other commands, then macro calls; numbers after them.
    (,(lambda (limit) (morva--search (morva--command-regexp morva-commands) limit))
     0 font-lock-keyword-face)
    ("^\\.[^. \t\n][^ \t\n]*" 0 font-lock-function-name-face keep)
    ("^\\.[^. \t\n].*?[ \t]\\([-+@]?[0-9]+\\)\\_>" 1 font-lock-constant-face)
    ;; Inline escapes, translations, substitutions, macro arguments.
    ("\\^[][(){}+87XxHh-]" 0 'morva-escape-face)
    ("\\^[^][(){}+87XxHh\n-]" 0 font-lock-preprocessor-face)
    ("~." 0 font-lock-constant-face)
    ("\\\\#\\\\\\|\\\\\\\\\\|\\\\$" 0 font-lock-builtin-face)
    ("\\\\[^\\ \t\n]+\\(?:\\\\\\|$\\)" 0 font-lock-variable-name-face)
    ("\\$[0-9]" 0 font-lock-variable-name-face))
  "What `morva-mode' highlights.")

(defvar morva-mode-syntax-table
  (let ((table (make-syntax-table text-mode-syntax-table)))
    (modify-syntax-entry ?\\ "." table)
    table)
  "Syntax table of `morva-mode'.")

;;;###autoload
(define-derived-mode morva-mode text-mode "MORVA"
  "Major mode for MORVA documents.
Commands, titles, code sequences, comments, escapes and
substitutions are highlighted; \\[compile] runs morva --check on
the file."
  :syntax-table morva-mode-syntax-table
  (setq-local comment-start ".. ")
  (setq-local comment-end "")
  (setq-local comment-start-skip "^\\.\\.[ \t]*")
  (setq-local font-lock-defaults '(morva-font-lock-keywords t))
  (setq-local font-lock-multiline t)
  (when buffer-file-name
    (setq-local compile-command
                (concat "morva --check " (shell-quote-argument
                                          (file-name-nondirectory buffer-file-name))))))

;;;###autoload
(add-to-list 'auto-mode-alist '("\\.mor\\'" . morva-mode))

(provide 'morva-mode)

;;; morva-mode.el ends here
