Attribute VB_Name = "modStock"
Option Explicit

Private mlngOnHand As Long

Public Sub SaveItem(ByVal strItem As String, lngQty As Long)
    Dim blnOk As Boolean
    blnOk = (lngQty > 0)
    If Not blnOk Then
    End If
End Sub

Public Function LoadStock() As Long
    LoadStock = mlngOnHand
End Function
