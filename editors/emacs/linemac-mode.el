;;; linemac-mode.el --- Major mode for linemac input files  -*- lexical-binding: t; -*-

;; Copyright (C) the linemac authors
;; SPDX-License-Identifier: MIT
;; Keywords: languages
;; Package-Requires: ((emacs "26.1"))

;;; Commentary:

;; Faces for linemac input (.lmac): the directives #macro, #usemacro and
;; #endmacro and the name after the first two, the markers \0 to \9, a
;; backslash before anything else (which linemac writes as ERROR), and the
;; other lines that start with '#', which linemac drops, as comments.
;; With eglot, M-x eglot (or `eglot-ensure' on `linemac-mode-hook') starts
;; linemac-lsp for the buffer.
;;
;; Put the file on `load-path' (the Debian package installs it in
;; /usr/share/emacs/site-lisp) and add to the init file:
;;
;;   (require 'linemac-mode)

;;; Code:

(defgroup linemac nil
  "Editing linemac input files."
  :group 'languages
  :prefix "linemac-")

(defcustom linemac-lsp-program "linemac-lsp"
  "The linemac-lsp program that eglot starts for linemac buffers."
  :type 'string)

(defvar linemac-mode-syntax-table
  (let ((table (make-syntax-table)))
    ;; A backslash escapes nothing in the file itself: only linemac reads it.
    (modify-syntax-entry ?\\ "." table)
    (modify-syntax-entry ?# "." table)
    table)
  "Syntax table of `linemac-mode'.")

(defconst linemac--directive-regexp
  "^#\\(?:macro\\|usemacro\\|endmacro\\)\\(?: \\|$\\)"
  "A directive line: its word ends at a blank or the line's end.")

(defun linemac--match-dropped-line (limit)
  "Find the next line before LIMIT beginning with `#' that is no directive."
  (let (found)
    (while (and (not found) (re-search-forward "^#.*" limit t))
      (setq found (save-excursion
                    (goto-char (match-beginning 0))
                    (not (looking-at-p linemac--directive-regexp)))))
    found))

(defconst linemac-font-lock-keywords
  '(;; Markers and bad escapes in one pass from the left, as linemac reads
    ;; them, so that in \\0 the first two characters are the bad escape.
    ("\\(\\\\[0-9]\\)\\|\\(\\\\[^0-9\n]\\)"
     (1 font-lock-constant-face nil t)
     (2 font-lock-warning-face nil t))
    ;; The name is what follows the one blank after #macro or #usemacro, up
    ;; to the next blank.
    ("^\\(#\\(?:use\\)?macro\\)\\(?: \\([^ \n]*\\)\\|$\\)"
     (1 font-lock-keyword-face)
     (2 font-lock-function-name-face keep t))
    ("^\\(#endmacro\\)\\(?: \\|$\\)" 1 font-lock-keyword-face)
    ;; Any other line that starts with '#' is dropped: a comment.
    (linemac--match-dropped-line 0 font-lock-comment-face keep))
  "Faces of `linemac-mode': directives, names, markers, comments.")

;;;###autoload
(define-derived-mode linemac-mode prog-mode "linemac"
  "Major mode for linemac input files."
  :syntax-table linemac-mode-syntax-table
  ;; Case matters: #Macro is a comment, not a directive.
  (setq-local font-lock-defaults '(linemac-font-lock-keywords t nil))
  (setq-local comment-start "# ")
  (setq-local comment-end "")
  (setq-local comment-start-skip "^#+ *")
  (setq-local comment-use-syntax nil))

;;;###autoload
(add-to-list 'auto-mode-alist '("\\.lmac\\'" . linemac-mode))

(defun linemac--eglot-contact (&optional _interactive)
  "Return the command for eglot to start for a linemac buffer."
  (list linemac-lsp-program))

(with-eval-after-load 'eglot
  (defvar eglot-server-programs)
  (add-to-list 'eglot-server-programs '(linemac-mode . linemac--eglot-contact)))

(provide 'linemac-mode)
;;; linemac-mode.el ends here
